// The command: bytes in, M4A out, through the blocking pool; every failure is a text.
#include "voice_note/voice_to_m4a.hpp"

#include "framework/runtime.hpp"
#include "voice_note/transcode.hpp"

#include "mp4_boxes.hpp"
#include "recordings.hpp"
#include "scratch_dir.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <optional>
#include <stdexcept>

namespace halvoren::voice_note {
namespace {

using testing::RecordingFormat;
using testing::ScratchDir;

// Starts the command on the runtime's task executor and blocks the test thread until it finishes,
// so the command has to make progress on other threads. An exception that escapes the coroutine is
// rethrown by get, failing the test instead of being lost.
VoiceResult run(asio::awaitable<VoiceResult> command) {
    return asio::co_spawn(framework::Runtime::instance().tasks(), std::move(command), asio::use_future).get();
}

// Points the system temporary directory at a scratch directory for one test.
class VoiceToM4a : public ::testing::Test {
protected:
    void SetUp() override {
        // Stays empty if TMPDIR was not set, which lets TearDown tell unset from set to an empty
        // string.
        if (const char* before = std::getenv("TMPDIR")) saved_ = before;
        ::setenv("TMPDIR", temp_.path().c_str(), 1);
    }
    // Runs even after a failed ASSERT in the test body, so the tests need not restore the variable
    // themselves. The scratch directory is a member and is deleted only after this.
    void TearDown() override {
        if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1); else ::unsetenv("TMPDIR");
    }
    ScratchDir temp_;
    std::optional<std::string> saved_;
};

TEST_F(VoiceToM4a, AnswersTheM4aBytes) {
    auto result = run(voice_to_m4a(testing::recording(RecordingFormat::WebmOpus, 20)));
    ASSERT_TRUE(result.has_value()) << result.error();
    auto summary = testing::summarize_mp4(*result);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->sample_entry, "mp4a");
    EXPECT_NEAR(summary->track_seconds, 2.0, 0.1);
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(VoiceToM4a, JsonBodyIsRefusedBeforeAnythingIsMade) {
    // The empty optional stands for a request whose body was not raw bytes; it must be turned away
    // with a text, with no working directory made.
    auto result = run(voice_to_m4a_body(std::nullopt));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "voice_to_m4a takes the recording's bytes");
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(VoiceToM4a, RawBodyIsConverted) {
    auto result = run(voice_to_m4a_body(testing::recording(RecordingFormat::Wav, 10)));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(testing::summarize_mp4(*result).has_value());
}

TEST_F(VoiceToM4a, ARecordingInANamelessFileIsReadWhereItIs) {
    // TMPDIR already points at temp_, so this directory is created inside it; the check on temp_
    // at the end counts on that.
    ScratchDir held;
    // O_TMPFILE makes a file with no name in the directory, and O_EXCL keeps it from being linked
    // to a name later. It exists only as long as a descriptor to it is open.
    int fd = ::open(held.path().c_str(), O_TMPFILE | O_RDWR | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const auto recording = testing::recording(RecordingFormat::WebmOpus, 20);
    ASSERT_EQ(::write(fd, recording.data(), recording.size()), static_cast<ssize_t>(recording.size()));
    // The descriptor stays open until the conversion is over, because the /proc path stops
    // resolving once it is closed. Writing left its offset at the end, but opening that path on
    // Linux gives a new file description that starts at byte 0.
    auto result = run(voice_file_to_m4a("/proc/self/fd/" + std::to_string(fd)));
    ::close(fd);
    ASSERT_TRUE(result.has_value()) << result.error();
    auto summary = testing::summarize_mp4(*result);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_NEAR(summary->track_seconds, 2.0, 0.1);
    // The recording's own directory is all that is left: the conversion wrote no copy of it.
    EXPECT_EQ(temp_.entries(), std::vector<std::string>{held.path().filename().string()});
    EXPECT_TRUE(held.entries().empty());
}

TEST_F(VoiceToM4a, TranscodingFailureIsAnsweredAsItsText) {
    // An empty recording is the simplest input that fails inside the pipeline, so its text must
    // pass through the command unchanged.
    auto result = run(voice_to_m4a({}));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Stream contains no data.");
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(VoiceToM4a, RunsOnTheBlockingPoolAndReportsATaskThatFailed) {
    struct Row {
        const char* name;
        Transcoder transcoder;
        std::string expected;
    };
    const Row rows[] = {
        {"throws a runtime error", [](const Bytes&) -> VoiceResult { throw std::runtime_error("task blew up"); },
         "task blew up"},
        {"throws bad_alloc", [](const Bytes&) -> VoiceResult { throw std::bad_alloc(); }, "std::bad_alloc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The exception is thrown on the transcoder's side and must come back as a failed result
        // holding its what() text. If it escaped the coroutine instead, get in run would throw
        // here.
        auto result = run(voice_to_m4a_with({1, 2, 3}, row.transcoder));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.expected);
    }

    // The transcoder runs on a thread of the blocking pool, with the bytes intact.
    bool on_blocking_pool = false;
    Bytes seen;
    // Capturing locals by reference works because run does not return before the transcoder has
    // finished, and waiting on the future makes its writes visible to the checks below.
    auto result = run(voice_to_m4a_with({7, 8, 9}, [&](const Bytes& bytes) -> VoiceResult {
        on_blocking_pool = framework::Runtime::instance().blocking().get_executor().running_in_this_thread();
        seen = bytes;
        return Bytes{1};
    }));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Bytes{1});
    EXPECT_EQ(seen, (Bytes{7, 8, 9}));
    EXPECT_TRUE(on_blocking_pool);
}

TEST_F(VoiceToM4a, ConcurrentConversionsKeepApart) {
    const auto& recording = testing::recording(RecordingFormat::WebmOpus, 20);
    std::vector<std::future<VoiceResult>> pending;
    // All four are started before the first get, so they can overlap. They share one process id
    // and one temporary directory, so a clash of working directory names would show up as an
    // error.
    for (int i = 0; i < 4; ++i) {
        pending.push_back(
            asio::co_spawn(framework::Runtime::instance().tasks(), voice_to_m4a(recording), asio::use_future));
    }
    for (auto& answer : pending) {
        auto result = answer.get();
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_TRUE(testing::summarize_mp4(*result).has_value());
    }
    // Checked only after every answer is in, since a conversion still running could rightly have
    // its directory there.
    EXPECT_TRUE(temp_.entries().empty());
}

}  // namespace
}  // namespace halvoren::voice_note

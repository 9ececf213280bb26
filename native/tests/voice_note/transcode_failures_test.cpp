// Each way a conversion can fail answers its own text and removes the per-call directory.
#include "voice_note/transcode.hpp"

#include "recordings.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace halvoren::voice_note {
namespace {

using namespace std::chrono_literals;
using testing::RecordingFormat;
using testing::ScratchDir;

// Bytes no format starts with (a run of one letter reads as text, so mix them).
Bytes garbage() {
    Bytes bytes(4096);
    std::uint32_t state = 12345;
    // A linear congruential generator with a fixed seed, so every run tests the same bytes. The
    // state wraps at 32 bits, and the top byte is taken because the low bits of such a generator
    // repeat after very short periods.
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    return bytes;
}

// One way to fail and the exact text it must answer. The input is only pointed to, so the bytes
// must outlive the row; here they are cached recordings or a local declared before the table.
struct FailureRow {
    const char* name;
    std::vector<std::string> encoders;
    std::string launch_line;
    std::chrono::nanoseconds timeout;
    const Bytes* input;
    std::string expected;
};

TEST(TranscodeFailures, AnswerTheirTextAndLeaveNothingBehind) {
    const Bytes& valid = testing::recording(RecordingFormat::WebmOpus, 20);
    // 300 tenths make 30 seconds of sound, far more than the 1 ms rows can convert, while the
    // 2-second recording serves the rows that must fail for another reason within 5 s.
    const Bytes& long_valid = testing::recording(RecordingFormat::WebmOpus, 300);
    const Bytes kGarbage = garbage();
    const std::string line(kLaunchLine);
    const FailureRow rows[] = {
        {"no encoder installed", {"halvoren_absent_a", "halvoren_absent_b"}, line, 5s, &valid,
         std::string(kNoEncoder)},
        {"an empty encoder list", {}, line, 5s, &valid, std::string(kNoEncoder)},
        // The tried encoder's error stands; a missing one after it changes nothing.
        {"tried encoder fails, next missing", {"avenc_aac", "halvoren_absent"}, line, 5s, &kGarbage,
         "Could not determine type of stream."},
        {"time-out", {"avenc_aac"}, line, 1ms, &long_valid, std::string(kTimedOut)},
        {"time-out on every encoder", {"avenc_aac", "avenc_aac"}, line, 1ms, &long_valid, std::string(kTimedOut)},
        {"end of stream with an empty output", {"avenc_aac"},
         "filesrc name=src ! fakesink  fakesrc num-buffers=0 ! filesink name=sink", 5s, &valid,
         std::string(kWroteNothing)},
        // A sink that makes no file before its first buffer: the output cannot be read.
        {"end of stream without an output file", {"avenc_aac"},
         "filesrc name=src ! fakesink  fakesrc num-buffers=0 ! multifilesink name=sink", 5s, &valid,
         "No such file or directory (os error 2)"},
        {"not a pipeline", {"avenc_aac"}, "fakesrc", 5s, &valid, std::string(kNotAPipeline)},
        {"no src", {"avenc_aac"}, "fakesrc ! filesink name=sink", 5s, &valid, std::string(kElementMissing)},
        {"no sink", {"avenc_aac"}, "filesrc name=src ! fakesink", 5s, &valid, std::string(kElementMissing)},
        {"launch line does not parse", {"avenc_aac"}, "filesrc name=src ! halvoren_absent_element ! filesink name=sink",
         5s, &valid, "no element \"halvoren_absent_element\""},
        // "sink" here reads the output file, which does not exist, so PLAYING is refused.
        {"PLAYING refused", {"avenc_aac"}, "filesrc name=src ! fakesink  filesrc name=sink ! fakesink", 5s, &valid,
         std::string(kStateChangeFailed)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new directory for each row, so that leftovers from one failure cannot be blamed on the
        // next.
        ScratchDir temp;
        TranscodeSettings settings;
        settings.temp_dir = temp.path();
        settings.encoders = row.encoders;
        settings.launch_line = row.launch_line;
        settings.timeout = row.timeout;
        auto result = transcode_with(*row.input, settings);
        // A row that converts after all ends the whole test here, because there would be no error
        // to read below.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), row.expected);
        EXPECT_TRUE(temp.entries().empty());
    }
}

TEST(TranscodeFailures, ConvertsAgainAfterATimeOut) {
    // A timed-out pipeline is stopped and released; the next call starts clean.
    ScratchDir temp;
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    settings.timeout = 1ms;
    ASSERT_EQ(transcode_with(testing::recording(RecordingFormat::WebmOpus, 300), settings).error(), kTimedOut);
    // Only the time limit changes: the same 30-second recording and the same settings must now
    // succeed, so a failure here points at something the first call left behind.
    settings.timeout = 5s;
    auto result = transcode_with(testing::recording(RecordingFormat::WebmOpus, 300), settings);
    EXPECT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(temp.entries().empty());
}

TEST(TranscodeFailures, MissingTemporaryDirectoryIsReportedBeforeEncodersAreLookedUp) {
    ScratchDir temp;
    TranscodeSettings settings;
    // Two things are wrong at once, a parent directory that was never made and an encoder that is
    // not installed. The text that comes back shows which one was met first.
    settings.temp_dir = temp.path() / "gone";
    settings.encoders = {"halvoren_absent"};
    auto result = transcode_with(testing::recording(RecordingFormat::Wav, 10), settings);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

TEST(TranscodeFailures, TakenDirectoryNameFailsAndIsLeftAsItWas) {
    ScratchDir temp;
    // The name the conversion will pick, worked out in advance: process id, then the clock value.
    // With process id 4242 it is halvoren-voice-4242-42.
    const auto taken = temp.path() / ("halvoren-voice-" + std::to_string(::getpid()) + "-42");
    std::filesystem::create_directory(taken);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // conversion starts.
    std::ofstream(taken / "in.webm") << "someone else's";
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    // Pins the clock part of the name to 42; with the real clock the clash could not be arranged.
    settings.clock = [] { return std::uint64_t{42}; };
    auto result = transcode_with(testing::recording(RecordingFormat::Wav, 10), settings);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "File exists (os error 17)");
    // The file from before must survive with its content, which shows that the failed call neither
    // wrote into the directory nor removed it as its own.
    std::ifstream kept(taken / "in.webm");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "someone else's");
    EXPECT_FALSE(std::filesystem::exists(taken / "out.m4a"));
}

TEST(TranscodeFailures, TmpdirDecidesWhereTheDirectoryIsMade) {
    ScratchDir temp;
    const char* before = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable.
    std::string saved = before ? before : "";
    ::setenv("TMPDIR", (temp.path() / "missing").c_str(), 1);
    auto result = transcode(testing::recording(RecordingFormat::Wav, 10));
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests with the missing directory. A variable that was unset is unset again, not set to
    // empty.
    if (before) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace halvoren::voice_note

// Recordings that are not audio at all, or only part of one, fail with a text: no crash,
// nothing left on disk.
#include "voice_note/transcode.hpp"

#include "recordings.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <random>

namespace halvoren::voice_note {
namespace {

using testing::RecordingFormat;
using testing::ScratchDir;

Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937_64 generator(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; i += 8) {
        auto word = generator();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    return bytes;
}

Bytes prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

TEST(BadInput, FailsWithATextAndLeavesNothingBehind) {
    const Bytes& mp4 = testing::recording(RecordingFormat::Mp4Aac, 20);
    const Bytes& wav = testing::recording(RecordingFormat::Wav, 20);
    const Bytes& webm = testing::recording(RecordingFormat::WebmOpus, 20);
    struct Row {
        const char* name;
        Bytes input;
        std::vector<std::string> accepted;  // GStreamer's own texts
    };
    const Row rows[] = {
        {"random bytes", random_bytes(64 * 1024, 1), {"Could not determine type of stream."}},
        {"empty body", {}, {"Stream contains no data."}},
        // A recorder writes the index last, so a cut-off file has media but no index.
        {"truncated MP4", prefix(mp4, mp4.size() / 2), {"This file contains no playable streams."}},
        // The parser's refusal and the stalled stream's error race to the bus; either is the answer.
        {"WAV cut inside its header", prefix(wav, 20),
         {"The stream is of a different type than handled by this element.",
          "GStreamer encountered a general stream error."}},
        {"WebM cut inside its header", prefix(webm, 40), {"Could not determine type of stream."}},
        {"huge random file", random_bytes(256 * 1024 * 1024, 2), {"Could not determine type of stream."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir temp;
        TranscodeSettings settings;
        settings.temp_dir = temp.path();
        // These fail on their own; a loaded machine must not turn them into time-outs.
        settings.timeout = std::chrono::seconds(60);
        auto result = transcode_with(row.input, settings);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(std::ranges::find(row.accepted, result.error()), row.accepted.end()) << result.error();
        EXPECT_TRUE(temp.entries().empty());
    }
}

// Holds the process's file-size limit down for one test and puts it back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(BadInput, RecordingTooLargeToWriteFailsAndIsRemoved) {
    ScratchDir temp;
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    const Bytes huge = random_bytes(8 * 1024 * 1024, 3);
    TranscodeResult result;
    {
        FileSizeLimit limit(1024 * 1024);
        result = transcode_with(huge, settings);
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "File too large (os error 27)");
    EXPECT_TRUE(temp.entries().empty());
}

TEST(BadInput, TruncatedWebmKeepsWhatWasRecorded) {
    // A WebM cut mid-stream still holds whole frames: it converts, only shorter.
    const Bytes& webm = testing::recording(RecordingFormat::WebmOpus, 40);
    ScratchDir temp;
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    auto result = transcode_with(prefix(webm, webm.size() / 2), settings);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(result->empty());
    EXPECT_TRUE(temp.entries().empty());
}

}  // namespace
}  // namespace halvoren::voice_note

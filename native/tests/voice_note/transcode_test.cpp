// Real recordings in the formats a web view records come out as AAC in an M4A file.
#include "voice_note/transcode.hpp"

#include "mp4_boxes.hpp"
#include "recordings.hpp"
#include "scratch_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace halvoren::voice_note {
namespace {

using testing::RecordingFormat;
using testing::ScratchDir;

// Gives the index of the first box of that type, or -1 if there is none. In ftyp, moov, mdat, the
// type mdat gives 2.
std::ptrdiff_t position(const std::vector<std::string>& types, const std::string& type) {
    auto found = std::find(types.begin(), types.end(), type);
    return found == types.end() ? -1 : found - types.begin();
}

// Checks that bytes are a whole M4A file with one AAC sound track of about `seconds`.
void expect_voice_note(const Bytes& bytes, double seconds) {
    // A failing ASSERT in this helper returns from the helper only; the calling test is marked
    // failed but carries on with its next line.
    auto summary = testing::summarize_mp4(bytes);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    ASSERT_FALSE(summary->top_level.empty());
    EXPECT_EQ(summary->top_level.front(), "ftyp");
    auto moov = position(summary->top_level, "moov");
    auto mdat = position(summary->top_level, "mdat");
    // Both boxes must be found before their order is compared: a missing moov would be -1 and pass
    // as lying before mdat.
    ASSERT_GE(moov, 0);
    ASSERT_GE(mdat, 0);
    EXPECT_LT(moov, mdat) << "the index must precede the media data";
    // Comparing the whole list also rules out a second track, not just a missing sound track.
    EXPECT_EQ(summary->handlers, std::vector<std::string>{"soun"});
    EXPECT_EQ(summary->sample_entry, "mp4a");
    EXPECT_EQ(summary->object_type, 0x40) << "not MPEG-4 audio";
    EXPECT_EQ(summary->channels, 1);
    EXPECT_EQ(summary->sample_rate, 48000u);
    EXPECT_GT(summary->sample_count, 0u);
    // AAC frames are 1024 samples and the encoder adds priming, so allow a few frames.
    EXPECT_NEAR(summary->track_seconds, seconds, 0.1);
    // The movie and track lengths come from different headers, mvhd and mdhd, so each is checked
    // on its own.
    EXPECT_NEAR(summary->movie_seconds, seconds, 0.1);
}

class TranscodeFormats : public ::testing::TestWithParam<RecordingFormat> {};

TEST_P(TranscodeFormats, ComesOutAsAacInM4aAndLeavesNothingBehind) {
    ScratchDir temp;
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    // The length is asked for in tenths, so 20 here is the 2.0 seconds checked below.
    auto result = transcode_with(testing::recording(GetParam(), 20), settings);
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_voice_note(*result, 2.0);
    EXPECT_TRUE(temp.entries().empty());
}

// Runs the test once for each recorder format. The last argument names each case after its format;
// such names must be unique and made of letters and digits, which a new format's name has to
// respect too.
INSTANTIATE_TEST_SUITE_P(RecorderFormats, TranscodeFormats,
                         ::testing::Values(RecordingFormat::Mp4Aac, RecordingFormat::WebmOpus, RecordingFormat::Wav),
                         [](const auto& info) { return testing::format_name(info.param); });

// The made-up encoder name can never produce output, so success in the first row means it was
// passed over, and in the second that it did no harm after a working one.
TEST(Transcode, ListOrderDecidesAndMissingEncodersAreSkipped) {
    struct Row {
        const char* name;
        std::vector<std::string> encoders;
    };
    const Row rows[] = {
        {"first missing, second installed", {"halvoren_absent_encoder", "avenc_aac"}},
        {"first installed, second missing", {"avenc_aac", "halvoren_absent_encoder"}},
        {"default list", TranscodeSettings{}.encoders},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir temp;
        TranscodeSettings settings;
        settings.temp_dir = temp.path();
        settings.encoders = row.encoders;
        auto result = transcode_with(testing::recording(RecordingFormat::WebmOpus, 10), settings);
        ASSERT_TRUE(result.has_value()) << result.error();
        expect_voice_note(*result, 1.0);
        EXPECT_TRUE(temp.entries().empty());
    }
}

TEST(Transcode, TemporaryPathWithBlanksAndQuotesNeedsNoQuoting) {
    ScratchDir temp;
    // These characters all mean something in a pipeline description: blanks split words, an
    // exclamation mark links elements, quotes group, and name=sink would name an element. Pasted
    // into the launch line, this path would break or change the pipeline.
    const auto odd = temp.path() / "a dir ! with 'quotes' \"and\" name=sink";
    std::filesystem::create_directory(odd);
    TranscodeSettings settings;
    settings.temp_dir = odd;
    auto result = transcode_with(testing::recording(RecordingFormat::Wav, 10), settings);
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_voice_note(*result, 1.0);
    // Looks inside odd itself, because temp still holds odd and is never empty here.
    EXPECT_TRUE(std::filesystem::is_empty(odd));
}

// The first check guards the test's own premise: if GLib's temporary directory existed, a muxer
// spooling there would succeed unnoticed and the conversion would prove nothing.
TEST(Transcode, NeedsNoTemporaryDirectoryBesidesItsOwn) {
    // The muxer would otherwise spool into GLib's temporary directory, gone in these tests.
    ASSERT_FALSE(std::filesystem::exists(g_get_tmp_dir()));
    ScratchDir temp;
    TranscodeSettings settings;
    settings.temp_dir = temp.path();
    auto result = transcode_with(testing::recording(RecordingFormat::WebmOpus, 20), settings);
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_voice_note(*result, 2.0);
    EXPECT_TRUE(temp.entries().empty());
}

TEST(Transcode, DefaultSettingsUseTheSystemTemporaryDirectory) {
    ScratchDir temp;
    const char* before = std::getenv("TMPDIR");
    // Kept as a copy, since the setenv below may invalidate what before points to; before itself
    // is later used only to tell set from unset.
    std::string saved = before ? before : "";
    ::setenv("TMPDIR", temp.path().c_str(), 1);
    auto result = transcode(testing::recording(RecordingFormat::WebmOpus, 10));
    // Put back before the first ASSERT, which could otherwise leave the variable naming a
    // directory that is deleted when this test ends.
    if (before) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    ASSERT_TRUE(result.has_value()) << result.error();
    expect_voice_note(*result, 1.0);
    // Empty after a success means the working directory was removed. The TMPDIR test among the
    // failures is the counterpart that shows this variable is the one followed.
    EXPECT_TRUE(temp.entries().empty());
}

}  // namespace
}  // namespace halvoren::voice_note

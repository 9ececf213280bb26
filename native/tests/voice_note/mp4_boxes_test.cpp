// The box reader the other tests rely on: it must see a misplaced index and reject overruns.
#include "mp4_boxes.hpp"

#include "recordings.hpp"

#include <gtest/gtest.h>

namespace halvoren::voice_note::testing {
namespace {

// Builds one box as it lies in a file: a 4-byte big-endian size that counts its own 8-byte header,
// the four type characters, then the payload. A 4-byte payload gives size 12, stored as 0, 0, 0,
// 12. The type must have at least four characters, since exactly four are read.
std::vector<std::uint8_t> box(const char* type, const std::vector<std::uint8_t>& payload) {
    const auto size = static_cast<std::uint32_t>(payload.size() + 8);
    std::vector<std::uint8_t> out(8);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
        out[4 + i] = static_cast<std::uint8_t>(type[i]);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

TEST(Mp4Boxes, ReadsSizesAndRejectsOverruns) {
    auto bytes = box("ftyp", {'M', '4', 'A', ' '});
    auto free_box = box("free", {});
    bytes.insert(bytes.end(), free_box.begin(), free_box.end());
    auto boxes = parse_boxes(bytes);
    ASSERT_TRUE(boxes.has_value()) << boxes.error();
    ASSERT_EQ(boxes->size(), 2u);
    EXPECT_EQ((*boxes)[0].type, "ftyp");
    EXPECT_EQ((*boxes)[0].payload.size(), 4u);
    EXPECT_EQ((*boxes)[1].type, "free");

    auto overrun = box("mdat", {1, 2, 3});
    // The true size is 3 + 8 = 11, held in the lowest byte. Raising it to 200 makes the box claim
    // more bytes than the vector holds.
    overrun[3] = 200;
    EXPECT_FALSE(parse_boxes(overrun).has_value());
    // Three bytes cannot hold even the 8-byte header, so a truncated tail must be an error, not an
    // empty list.
    EXPECT_FALSE(parse_boxes(std::vector<std::uint8_t>{0, 0, 0}).has_value());
}

TEST(Mp4Boxes, SeesARecordersIndexAfterTheMedia) {
    // A plain recorder's MP4 puts moov last; the transcoder's output must not.
    auto summary = summarize_mp4(recording(RecordingFormat::Mp4Aac, 10));
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(summary->top_level.front(), "ftyp");
    EXPECT_EQ(summary->top_level.back(), "moov");
    EXPECT_EQ(summary->sample_entry, "mp4a");
    EXPECT_NEAR(summary->track_seconds, 1.0, 0.1);
    // A WAV file is RIFF chunks, not boxes, so it must give an error instead of an empty summary.
    EXPECT_FALSE(summarize_mp4(recording(RecordingFormat::Wav, 10)).has_value());
}

}  // namespace
}  // namespace halvoren::voice_note::testing

// Tile keys, the scale-to-fit rule, and the JPEG tiles and captured frames made from pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "call_leg/capture.hpp"
#include "call_leg/jpeg_decode.hpp"
#include "call_leg/jpeg_encode.hpp"
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The length has to fit in one byte, so 255 bytes is the longest key and anything above gives no
// prefix. The expected size is that byte plus the key.
TEST(TileFrame, PrefixIsTheKeyLengthInBytesThenTheKey) {
    std::string accented;
    // Each é is two bytes in UTF-8, so 127 of them make 254 bytes. One more ASCII letter reaches
    // the limit of 255, and a 128th é passes it at 256. A count of characters would accept both.
    for (int i = 0; i < 127; ++i) accented += "é";
    std::string accented_128 = accented + "é";
    const struct {
        const char* name;
        std::string key;
        std::optional<std::size_t> size;
    } rows[] = {
        {"empty key", "", 1},
        {"local screen", "#screen", 8},
        {"255 bytes", std::string(255, 'a'), 256},
        {"256 bytes", std::string(256, 'a'), std::nullopt},
        {"multi-byte key counted in bytes", "żółw#screen", 1 + 14},
        {"127 two-byte characters + 1 byte", accented + "x", 256},
        {"128 two-byte characters", accented_128, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto prefix = tile_frame(row.key);
        // Presence is compared before the prefix is read; rows that expect none stop at the next
        // line.
        ASSERT_EQ(prefix.has_value(), row.size.has_value());
        if (!prefix) continue;
        ASSERT_EQ(prefix->size(), *row.size);
        EXPECT_EQ((*prefix)[0], row.key.size());
        EXPECT_EQ(Bytes(prefix->begin() + 1, prefix->end()), bytes_of(row.key));
    }
}

// The JPEG tests below take their sizes and qualities from these profiles, so a change here also
// changes what they expect. All three qualities are below 90, where the encoder stops subsampling
// colour.
TEST(TileProfile, Constants) {
    EXPECT_EQ(remote_camera_profile.interval, std::chrono::milliseconds(66));
    EXPECT_EQ(remote_camera_profile.max_size, (Size{1280, 720}));
    EXPECT_EQ(remote_camera_profile.quality, 70);
    EXPECT_EQ(remote_screen_share_profile.interval, std::chrono::milliseconds(200));
    EXPECT_EQ(remote_screen_share_profile.max_size, (Size{2560, 1440}));
    EXPECT_EQ(remote_screen_share_profile.quality, 88);
    EXPECT_EQ(local_screen_preview_profile.interval, std::chrono::milliseconds(1000));
    EXPECT_EQ(local_screen_preview_profile.max_size, (Size{960, 540}));
    EXPECT_EQ(local_screen_preview_profile.quality, 60);
}

TEST(ScaleToFit, Examples) {
    // The smaller of the two side ratios scales both sides, and each result is rounded down to an
    // even number. For 1366x768 into 960x540 the width ratio 0.7028 wins: 768 x 0.7028 is about
    // 539.7, which becomes 538. A picture that already fits is left alone, odd sides included, as
    // 641x481 shows.
    const struct {
        Size picture, max, expected;
    } rows[] = {
        {{1920, 1080}, {1280, 720}, {1280, 720}},
        {{1366, 768}, {960, 540}, {960, 538}},
        {{1281, 721}, {1280, 720}, {1278, 720}},
        {{4000, 3}, {1280, 720}, {1280, 2}},
        {{640, 480}, {1280, 720}, {640, 480}},
        {{641, 481}, {1280, 720}, {641, 481}},
        {{1280, 720}, {1280, 720}, {1280, 720}},
        {{3840, 2160}, {2560, 1440}, {2560, 1440}},
        // 2139 x (1280 / 2139) is just below 1280 in double precision.
        {{2139, 1000}, {1280, 720}, {1278, 598}},
        // H / h = 0 / 0 is not a number: the width alone decides.
        {{2560, 0}, {1280, 0}, {1280, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.picture.width) + "x" + std::to_string(row.picture.height));
        EXPECT_EQ(fit_size(row.picture, row.max), row.expected);
    }
}

// A side is scaled, rounded down to even and kept at 2 or more: 1001 x 0.5 = 500.5 gives 500, and
// 7 / 3 = 2.33 gives 2. 4000000000 x 0.9 is past the largest signed 32-bit value, so the result
// stops at the largest even number below it. A factor that is not a number gives the minimum.
TEST(ScaleToFit, SidesSaturateAndNeverFallBelowTwo) {
    EXPECT_EQ(scaled_side(100, std::nan("")), 2u);
    EXPECT_EQ(scaled_side(1, 0.5), 2u);
    EXPECT_EQ(scaled_side(7, 1.0 / 3.0), 2u);
    EXPECT_EQ(scaled_side(4000000000u, 0.9), 2147483646u);
    EXPECT_EQ(scaled_side(1001, 0.5), 500u);
}

// An RGBA picture in four quadrants: red, green, blue, white.
struct Quadrants {
    // The stride is in bytes and may exceed width x 4, so a pixel is found through the stride and
    // not the width.
    std::uint32_t width, height;
    std::size_t stride;
    Bytes pixels;
};

// Indexed by quadrant: top left, top right, bottom left, bottom right. Both the painting and the
// colour checks use this order.
constexpr std::uint8_t quadrant_colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

Quadrants quadrants(std::uint32_t width, std::uint32_t height, std::size_t padding = 0) {
    Quadrants q{width, height, width * 4 + padding, {}};
    // The whole buffer is filled first and the pixels painted over it, so a reader that ignores
    // the stride picks up wrong colours instead of passing by luck.
    q.pixels.assign(q.stride * height, 0x5a);  // padding bytes stay garbage
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The lower half adds 2 and the right half adds 1. In a 64x32 picture the pixel at
            // (40, 20) gives 2 + 1 = 3, which is white.
            const auto& c = quadrant_colours[(y >= height / 2) * 2 + (x >= width / 2)];
            auto* px = &q.pixels[y * q.stride + x * 4];
            // Alpha is set far from opaque, so code that blended with it would darken the colours
            // and fail the checks.
            px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 0x11;
        }
    }
    return q;
}

// Keeps the frames it is given, so a test can count them and look at their buffers afterwards.
class RecordingSource final : public VideoSource {
public:
    void capture(const VideoFrame& frame) override { frames.push_back(frame); }
    std::vector<VideoFrame> frames;
};

std::shared_ptr<I420Buffer> i420_quadrants(std::uint32_t width, std::uint32_t height) {
    RecordingSource sink;
    auto q = quadrants(width, height);
    // The maximum of 100000 a side is above every picture used here, so nothing is scaled at this
    // point and the encoder under test does all the fitting. The returned buffer is shared and
    // outlives the local sink.
    return capture_rgba(sink, q.pixels, width, height, static_cast<std::int32_t>(q.stride), 100000, 100000);
}

// Counts of what the JPEG headers contain, enough to tell a plain baseline file from a progressive
// one or one with extra metadata.
struct JpegLayout {
    bool starts_with_soi = false;
    bool jfif = false;
    int baseline_frames = 0;   // SOF0
    int other_frames = 0;      // any other SOFn
    int scans = 0;
    int restart_markers = 0;   // DRI
    int other_app_segments = 0;
    std::vector<std::uint8_t> sampling;  // per component, 0xHV
};

// Walks the marker segments from just after the two-byte start marker up to the first scan. It is
// meant for the encoder's own output: lengths found in the file are followed as they are.
JpegLayout layout_of(const std::uint8_t* data, std::size_t size) {
    JpegLayout l;
    l.starts_with_soi = size > 2 && data[0] == 0xFF && data[1] == 0xD8;
    std::size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        // The length is big-endian and counts its own two bytes but not the two of the marker. The
        // step to the next segment is therefore 2 + length: a JFIF header of length 16 moves on by
        // 18.
        const std::size_t length = (data[at + 2] << 8) | data[at + 3];
        const std::uint8_t* body = data + at + 4;
        if (marker == 0xE0) l.jfif = std::memcmp(body, "JFIF\0", 5) == 0;
        else if (marker >= 0xE1 && marker <= 0xEF) ++l.other_app_segments;
        else if (marker == 0xC0) {
            ++l.baseline_frames;
            // A frame header body holds one byte of precision, two of height, two of width and
            // then the component count at index 5. Three bytes a component follow, the second
            // being its sampling factors, so these are at 7, 10 and 13.
            const int components = body[5];
            for (int i = 0; i < components; ++i) l.sampling.push_back(body[6 + i * 3 + 1]);
        } else if ((marker >= 0xC1 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC)) {
            // C4, C8 and CC lie among the frame header codes but are not frame headers, so the
            // condition leaves them out. Counting C4, the Huffman tables, would report a second
            // frame in an ordinary baseline file.
            ++l.other_frames;
        } else if (marker == 0xDD) ++l.restart_markers;
        if (marker == 0xDA) {
            ++l.scans;
            break;  // entropy-coded data follows; one interleaved scan ends the image
        }
        at += 2 + length;
    }
    return l;
}

TEST(EncodeJpeg, RoundTripKeepsSizeLayoutAndColours) {
    const struct {
        const char* name;
        Size picture;
        const TileProfile* profile;
        std::optional<std::uint8_t> quality;  // instead of the profile's
        Size expected;
        std::uint8_t luma_sampling;
        bool check_colours;
    } rows[] = {
        {"1920x1080 camera", {1920, 1080}, &remote_camera_profile, {}, {1280, 720}, 0x22, true},
        {"640x480 camera stays", {640, 480}, &remote_camera_profile, {}, {640, 480}, 0x22, true},
        {"odd sides that fit stay odd", {641, 481}, &remote_camera_profile, {}, {641, 481}, 0x22, true},
        {"1366x768 local preview", {1366, 768}, &local_screen_preview_profile, {}, {960, 538}, 0x22, true},
        {"3840x2160 remote screen", {3840, 2160}, &remote_screen_share_profile, {}, {2560, 1440}, 0x22, true},
        {"4000x3 sliver", {4000, 3}, &remote_camera_profile, {}, {1280, 2}, 0x22, false},
        {"quality 90 is not subsampled", {320, 240}, &remote_camera_profile, 90, {320, 240}, 0x11, true},
        {"quality 89 is subsampled", {320, 240}, &remote_camera_profile, 89, {320, 240}, 0x22, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The picture goes in at its full size; scaling to the profile's maximum happens in
        // encode_jpeg.
        const auto buffer = i420_quadrants(row.picture.width, row.picture.height);
        // "bob:phone" has 9 bytes, so the prefix takes 10 and the JPEG starts at offset 10.
        const auto prefix = *tile_frame("bob:phone");
        const auto tile = encode_jpeg(*buffer, prefix, row.profile->max_size,
                                      row.quality.value_or(row.profile->quality));
        ASSERT_TRUE(tile.has_value());
        ASSERT_GT(tile->size(), prefix.size());
        // The prefix has to come out unchanged in front of the picture, since the reader finds the
        // JPEG by its length.
        EXPECT_EQ(Bytes(tile->begin(), tile->begin() + static_cast<long>(prefix.size())), prefix);
        const std::uint8_t* jpeg = tile->data() + prefix.size();
        const std::size_t jpeg_size = tile->size() - prefix.size();

        const auto l = layout_of(jpeg, jpeg_size);
        EXPECT_TRUE(l.starts_with_soi);
        EXPECT_TRUE(l.jfif);
        EXPECT_EQ(l.baseline_frames, 1);
        EXPECT_EQ(l.other_frames, 0);
        EXPECT_EQ(l.scans, 1);
        EXPECT_EQ(l.restart_markers, 0);
        EXPECT_EQ(l.other_app_segments, 0);
        // 0x22 for luma against 0x11 for both chroma parts halves the colour resolution in each
        // direction; 0x11 throughout keeps it whole. The rows with quality 89 and 90 pin the point
        // where this changes.
        EXPECT_EQ(l.sampling, (std::vector<std::uint8_t>{row.luma_sampling, 0x11, 0x11}));
        // The end marker has to be the last two bytes, so nothing may trail the picture.
        EXPECT_EQ(jpeg[jpeg_size - 2], 0xFF);
        EXPECT_EQ(jpeg[jpeg_size - 1], 0xD9);

        const auto decoded = decode_jpeg_rgba({jpeg, jpeg_size});
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ((Size{decoded->width, decoded->height}), row.expected);
        // The sliver is only two rows high after scaling, too thin for its quadrants to keep their
        // own colours.
        if (!row.check_colours) continue;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            // Samples the middle of each quadrant, away from the edges where scaling and
            // subsampling mix neighbouring colours. At 1280 wide, x is 320 on the left and 320 +
            // 640 = 960 on the right.
            const std::uint32_t x = decoded->width / 4 + (quadrant % 2) * decoded->width / 2;
            const std::uint32_t y = decoded->height / 4 + (quadrant / 2) * decoded->height / 2;
            // Decoded rows are packed without padding, so the width alone gives the row offset.
            const auto* px = &decoded->pixels[(std::size_t{y} * decoded->width + x) * 4];
            for (int channel = 0; channel < 3; ++channel) {
                // The tolerance covers the losses of the colour conversion, the scaling and the
                // JPEG compression together.
                EXPECT_NEAR(px[channel], quadrant_colours[quadrant][channel], 14)
                    << "quadrant " << quadrant << " channel " << channel;
            }
        }
    }
}

// A picture without pixels yields no tile at all, not a tile that holds just the prefix.
TEST(EncodeJpeg, EmptyPictureGivesNone) {
    const auto empty = I420Buffer::create(0, 0);
    EXPECT_FALSE(encode_jpeg(*empty, {0}, {1280, 720}, 70).has_value());
}

TEST(CaptureRgba, ReadsBytesAsRgbaSkipsRowPaddingAndStampsTheWallClock) {
    const struct {
        const char* name;
        Size picture;
        Size max;
        std::size_t padding;
        Size pushed;
    } rows[] = {
        {"fits", {64, 32}, {1280, 720}, 0, {64, 32}},
        {"padded rows", {64, 32}, {1280, 720}, 24, {64, 32}},
        {"scaled down", {1920, 1080}, {1280, 720}, 0, {1280, 720}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With 24 bytes of padding a 64-pixel row takes 64 x 4 + 24 = 280 bytes.
        auto q = quadrants(row.picture.width, row.picture.height, row.padding);
        RecordingSource source;
        // The time is read before and after the call from the system clock, so the frame's stamp
        // has to lie between the two. A stamp taken from the steady clock would fall outside.
        const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
        const auto pushed = capture_rgba(source, q.pixels, q.width, q.height, static_cast<std::int32_t>(q.stride),
                                         row.max.width, row.max.height);
        const auto after = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_EQ(source.frames.size(), 1u);
        const auto& frame = source.frames[0];
        // The same buffer is compared, not equal contents: the caller gets back exactly what the
        // source was given, without a second conversion.
        EXPECT_EQ(frame.buffer, pushed);
        EXPECT_EQ(frame.rotation, 0);
        EXPECT_GE(frame.timestamp_us, before);
        EXPECT_LE(frame.timestamp_us, after);
        EXPECT_EQ((Size{pushed->width(), pushed->height()}), row.pushed);
        // Top-left quadrant is red: BT.601 studio range gives Y 82, U 90, V 240. Swapped channels
        // (blue) would give Y 41, U 240, V 110.
        const auto& p = pushed->planes();
        // The first sample of each plane belongs to the top left corner, deep inside the red
        // quadrant, so scaling does not blend it. The tolerance of 2 leaves room for rounding.
        EXPECT_NEAR(p.y[0], 82, 2);
        EXPECT_NEAR(p.u[0], 90, 2);
        EXPECT_NEAR(p.v[0], 240, 2);
    }
}

Bytes jpeg_of(std::uint32_t width, std::uint32_t height) {
    auto q = quadrants(width, height);
    Bytes out;
    // EXPECT is used because ASSERT returns without a value, which a function that returns bytes
    // cannot do.
    EXPECT_TRUE(append_rgba_jpeg(q.pixels, width, height, q.stride, 80, out));
    return out;
}

TEST(CaptureJpeg, PushesFittedFramesOrAnswersTheDecoderText) {
    const Bytes full_hd = jpeg_of(1920, 1080);
    const Bytes vga = jpeg_of(640, 480);
    // The first half keeps the headers intact and cuts the picture data, so decoding starts
    // normally and fails later.
    Bytes truncated(vga.begin(), vga.begin() + static_cast<long>(vga.size() / 2));
    Bytes corrupt = vga;
    // Overwrites 64 bytes in the middle and leaves the length and headers as they were. Damage
    // like this must be reported as an error and not pushed as a partly broken picture.
    for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i) corrupt[i] = 0xFF;
    const struct {
        const char* name;
        Bytes jpeg;
        std::optional<Size> pushed;
        std::string error_part;
    } rows[] = {
        {"1920x1080 is pushed at 1280x720", full_hd, Size{1280, 720}, ""},
        {"640x480 is pushed as it is", vga, Size{640, 480}, ""},
        {"not a JPEG", bytes_of("definitely not a picture"), {}, "Not a JPEG file"},
        {"truncated", truncated, {}, "Premature end"},
        {"corrupt entropy data", corrupt, {}, "Corrupt JPEG data"},
        {"wider than 16384", jpeg_of(16385, 8), {}, "wider or taller than 16384"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSource source;
        // No maximum is passed, and the first row shows that 1280x720 applies. The last row is one
        // pixel wider than the limit of 16384, to pin the boundary from above.
        const auto result = capture_jpeg(source, row.jpeg);
        if (row.pushed) {
            ASSERT_TRUE(result) << result.error();
            ASSERT_EQ(source.frames.size(), 1u);
            EXPECT_EQ((Size{source.frames[0].buffer->width(), source.frames[0].buffer->height()}), *row.pushed);
        } else {
            ASSERT_FALSE(result);
            // Only part of the text is compared, so the rest of the decoder's message may differ.
            EXPECT_NE(result.error().find(row.error_part), std::string::npos) << result.error();
            // On failure the source must not have received anything, not even the rows decoded
            // before the error.
            EXPECT_TRUE(source.frames.empty());
        }
    }
}

}  // namespace
}  // namespace halvoren::call_leg

#pragma once
// Reads enough of an MP4 file's box tree to tell whether it is a playable AAC voice note.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace halvoren::voice_note::testing {

struct Box {
    std::string type;
    std::span<const std::uint8_t> payload;
};

// The boxes laid one after another in bytes; a box overrunning its parent is an error.
std::expected<std::vector<Box>, std::string> parse_boxes(std::span<const std::uint8_t> bytes);

struct Mp4Summary {
    std::vector<std::string> top_level;  // box types in file order
    double movie_seconds = 0;            // mvhd
    std::vector<std::string> handlers;   // one per track: "soun", "vide", ...
    std::string sample_entry;            // the first sound track's stsd entry, e.g. "mp4a"
    std::uint8_t object_type = 0;        // from its esds; 0x40 is MPEG-4 audio (AAC)
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    double track_seconds = 0;            // the sound track's mdhd
    std::uint32_t sample_count = 0;      // the sound track's stsz
};

std::expected<Mp4Summary, std::string> summarize_mp4(std::span<const std::uint8_t> bytes);

}  // namespace halvoren::voice_note::testing

#pragma once
// JPEG to RGBA with fixed limits: at most 16384 pixels a side, at most 100 scans, and no
// tolerance for corrupt data (a warning of the decoder fails the decode).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace halvoren::call_leg {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows of exactly width x 4 bytes: R, G, B, A
};

inline constexpr std::uint32_t max_decoded_side = 16384;
inline constexpr int max_decoded_scans = 100;

// The decoder's error text on failure.
std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> jpeg);

}  // namespace halvoren::call_leg

#pragma once
// TileFrame: one raw-bytes message on the page's frames channel:
// [n = key length][key, n bytes of UTF-8][one complete JPEG image].
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "call_leg/scale_to_fit.hpp"

namespace halvoren::call_leg {

// The prefix of a TileFrame for a key: the length byte and the key's bytes. None when the key
// has 256 bytes or more, since its length does not fit the one byte.
std::optional<std::vector<std::uint8_t>> tile_frame(std::string_view key);

// The key of a whole TileFrame message; none when the message is shorter than its key says.
std::optional<std::string> tile_frame_key(std::span<const std::uint8_t> message);

// How often and how large one kind of picture goes to the page.
struct TileProfile {
    std::chrono::milliseconds interval;
    Size max_size;
    std::uint8_t quality;  // JPEG quality, 1 to 100
};

inline constexpr TileProfile remote_camera_profile{std::chrono::milliseconds(66), {1280, 720}, 70};
inline constexpr TileProfile remote_screen_share_profile{std::chrono::milliseconds(200), {2560, 1440}, 88};
inline constexpr TileProfile local_screen_preview_profile{std::chrono::milliseconds(1000), {960, 540}, 60};

// The largest pictures pushed into the leg's own video sources (not tiles).
inline constexpr Size camera_capture_max{1280, 720};
inline constexpr Size screen_capture_max{2560, 1440};

}  // namespace halvoren::call_leg

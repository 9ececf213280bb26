/*
 * Packs a key behind its length byte and reads it back; the picture bytes that follow are not
 * checked here.
 */
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg {

std::optional<std::vector<std::uint8_t>> tile_frame(std::string_view key) {
    if (key.size() > 255) return std::nullopt;
    std::vector<std::uint8_t> prefix;
    prefix.reserve(1 + key.size());
    prefix.push_back(static_cast<std::uint8_t>(key.size()));
    prefix.insert(prefix.end(), key.begin(), key.end());
    return prefix;
}

std::optional<std::string> tile_frame_key(std::span<const std::uint8_t> message) {
    // The bytes {2, 'a'} are refused, since a length of 2 needs 3 bytes in all.
    if (message.empty() || message.size() < 1u + message[0]) return std::nullopt;
    return std::string(message.begin() + 1, message.begin() + 1 + message[0]);
}

}  // namespace halvoren::call_leg

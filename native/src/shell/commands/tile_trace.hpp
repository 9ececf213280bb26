#pragma once
// Test builds only: with HALVOREN_TILE_TRACE naming a file, every tile handed to a page is noted
// there as "key wall-clock-µs bytes fingerprint", so a benchmark can tell which tiles the page
// painted, and how long after they left here.
#include <cstdint>
#include <span>
#include <string_view>

namespace halvoren::shell::commands {

// FNV-1a (32 bits) over the last 64 bytes of the message, or all of a shorter one.
std::uint32_t tile_fingerprint(std::span<const std::uint8_t> message);

// Notes one tile when tracing is on; any thread.
void trace_tile(std::string_view key, std::span<const std::uint8_t> message);

}  // namespace halvoren::shell::commands

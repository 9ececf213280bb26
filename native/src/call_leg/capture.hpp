#pragma once
// Pictures of the leg's own camera and screen into their video sources.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "call_leg/i420_buffer.hpp"
#include "call_leg/video_source.hpp"

namespace halvoren::call_leg {

// Converts RGBA (rows of `stride` bytes, at least width x 4) to I420, fits it into the max size,
// and pushes it with rotation 0 and the wall-clock time. Returns the buffer that was pushed.
// The caller guarantees at least stride x height bytes.
std::shared_ptr<I420Buffer> capture_rgba(VideoSource& source, std::span<const std::uint8_t> rgba,
                                         std::uint32_t width, std::uint32_t height, std::int32_t stride,
                                         std::uint32_t max_width, std::uint32_t max_height);

// Decodes one JPEG and pushes it fitted into 1280 x 720; the decoder's error text otherwise,
// and nothing is pushed then.
std::expected<void, std::string> capture_jpeg(VideoSource& source, std::span<const std::uint8_t> jpeg);

}  // namespace halvoren::call_leg

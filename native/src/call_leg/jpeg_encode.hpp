#pragma once
// Pictures to JPEG: baseline JFIF from libjpeg-turbo, standard tables, 4:2:0 below quality 90.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "call_leg/i420_buffer.hpp"
#include "call_leg/scale_to_fit.hpp"

namespace halvoren::call_leg {

// Appends one JPEG of the RGBA picture (bytes R, G, B, A; alpha ignored) to `out`.
// False when the encoder refuses (a side of 0 among them); `out` is then unspecified.
bool append_rgba_jpeg(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                      std::size_t stride, std::uint8_t quality, std::vector<std::uint8_t>& out);

// The prefix (taken over) followed by one JPEG of the buffer, fitted into `max` (scaled in I420
// before the conversion to RGBA). None when the encoder fails; the prefix is gone then too.
std::optional<std::vector<std::uint8_t>> encode_jpeg(const VideoBuffer& buffer,
                                                     std::vector<std::uint8_t> prefix, Size max,
                                                     std::uint8_t quality);

}  // namespace halvoren::call_leg

/*
 * Holds I420 pictures as three planes plus an owner that keeps their memory alive, so buffers
 * allocated here and memory from elsewhere are used alike. Scaling writes into a new buffer and
 * leaves its source unchanged.
 */
#include "call_leg/i420_buffer.hpp"

#include <libyuv/scale.h>

#include <vector>

namespace halvoren::call_leg {

I420Buffer::I420Buffer(Token, std::uint32_t width, std::uint32_t height, Planes planes,
                       std::shared_ptr<const void> owner)
    : width_(width), height_(height), planes_(planes), owner_(std::move(owner)) {}

std::shared_ptr<I420Buffer> I420Buffer::create(std::uint32_t width, std::uint32_t height) {
    const std::size_t luma = std::size_t{width} * height;
    // Chroma has half the size each way, rounded up so odd edges keep their colour. For 5 x 3,
    // luma takes 15 bytes and each chroma plane 3 x 2 = 6, so U starts at 15, V at 21, and the
    // total is 27.
    const std::size_t chroma_w = (std::size_t{width} + 1) / 2;
    const std::size_t chroma = chroma_w * ((std::size_t{height} + 1) / 2);
    auto storage = std::make_shared<std::vector<std::uint8_t>>(luma + 2 * chroma);
    std::uint8_t* base = storage->data();
    Planes planes{base,
                  static_cast<int>(width),
                  base + luma,
                  static_cast<int>(chroma_w),
                  base + luma + chroma,
                  static_cast<int>(chroma_w)};
    return std::make_shared<I420Buffer>(Token{}, width, height, planes, std::move(storage));
}

// Copies no pixels: `owner` must keep the memory behind `planes` valid for as long as it is held.
std::shared_ptr<I420Buffer> I420Buffer::wrap(std::uint32_t width, std::uint32_t height, Planes planes,
                                             std::shared_ptr<const void> owner) {
    return std::make_shared<I420Buffer>(Token{}, width, height, planes, std::move(owner));
}

// Stretches to exactly `size`, so keeping the proportions is up to the caller.
std::shared_ptr<I420Buffer> scale_i420(const I420Buffer& source, Size size) {
    auto scaled = I420Buffer::create(size.width, size.height);
    const auto& from = source.planes();
    const auto& to = scaled->planes();
    libyuv::I420Scale(from.y, from.stride_y, from.u, from.stride_u, from.v, from.stride_v,
                      static_cast<int>(source.width()), static_cast<int>(source.height()), to.y,
                      to.stride_y, to.u, to.stride_u, to.v, to.stride_v, static_cast<int>(size.width),
                      static_cast<int>(size.height), libyuv::kFilterBox);
    return scaled;
}

}  // namespace halvoren::call_leg

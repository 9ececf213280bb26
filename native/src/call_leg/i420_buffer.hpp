#pragma once
// Pictures as the media engine hands them around: planar YUV 4:2:0 buffers, and the general
// video buffer a remote track delivers, which converts itself to I420.
#include <cstdint>
#include <memory>

#include "call_leg/scale_to_fit.hpp"

namespace halvoren::call_leg {

class I420Buffer;

// Any decoded picture of a remote track (I420 or another kind). Only read, from any thread.
class VideoBuffer {
public:
    virtual ~VideoBuffer() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual std::shared_ptr<const I420Buffer> to_i420() const = 0;
};

// Full-size Y plane, U and V at half width and height rounded up. Either owns its planes or
// views planes kept alive by `owner` (a buffer of the media engine, so nothing is copied).
class I420Buffer final : public VideoBuffer, public std::enable_shared_from_this<I420Buffer> {
public:
    struct Planes {
        std::uint8_t* y;
        int stride_y;
        std::uint8_t* u;
        int stride_u;
        std::uint8_t* v;
        int stride_v;
    };

    static std::shared_ptr<I420Buffer> create(std::uint32_t width, std::uint32_t height);
    static std::shared_ptr<I420Buffer> wrap(std::uint32_t width, std::uint32_t height, Planes planes,
                                            std::shared_ptr<const void> owner);

    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::shared_ptr<const I420Buffer> to_i420() const override { return shared_from_this(); }

    std::uint32_t chroma_width() const { return (width_ + 1) / 2; }
    std::uint32_t chroma_height() const { return (height_ + 1) / 2; }
    const Planes& planes() const { return planes_; }

private:
    struct Token {};

public:
    I420Buffer(Token, std::uint32_t width, std::uint32_t height, Planes planes,
               std::shared_ptr<const void> owner);

private:
    std::uint32_t width_;
    std::uint32_t height_;
    Planes planes_;
    std::shared_ptr<const void> owner_;
};

// The I420 picture scaled to `size` with the box filter.
std::shared_ptr<I420Buffer> scale_i420(const I420Buffer& source, Size size);

}  // namespace halvoren::call_leg

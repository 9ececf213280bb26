/*
 * Brings camera and screen pictures into the I420 form that a `VideoSource` takes. A JPEG is first
 * decoded to RGBA and then follows the same path as raw pixels: convert at full size, shrink if
 * needed, stamp with the time, push.
 */
#include "call_leg/capture.hpp"

#include <chrono>

#include <libyuv/convert.h>

#include "call_leg/jpeg_decode.hpp"
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg {

namespace {

std::int64_t wall_clock_us() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count();
}

}  // namespace

std::shared_ptr<I420Buffer> capture_rgba(VideoSource& source, std::span<const std::uint8_t> rgba,
                                         std::uint32_t width, std::uint32_t height, std::int32_t stride,
                                         std::uint32_t max_width, std::uint32_t max_height) {
    auto picture = I420Buffer::create(width, height);
    // Refers into `picture`, so it must not be used once the scaling below replaces that buffer.
    const auto& p = picture->planes();
    // libyuv's "ABGR" reads the bytes R, G, B, A.
    libyuv::ABGRToI420(rgba.data(), stride, p.y, p.stride_y, p.u, p.stride_u, p.v, p.stride_v,
                       static_cast<int>(width), static_cast<int>(height));
    const Size original{width, height};
    const Size max{max_width, max_height};
    // Pictures are shrunk but not enlarged: 1920 x 1080 against 1280 x 720 needs a factor of 2/3,
    // while 640 x 480 goes out as it is.
    if (fit_scale(original, max) < 1.0) picture = scale_i420(*picture, fit_size(original, max));
    source.capture(VideoFrame{picture, 0, wall_clock_us()});
    return picture;
}

std::expected<void, std::string> capture_jpeg(VideoSource& source, std::span<const std::uint8_t> jpeg) {
    auto image = decode_jpeg_rgba(jpeg);
    if (!image) return std::unexpected(std::move(image.error()));
    if (image->width == 0 || image->height == 0) return std::unexpected("JPEG without dimensions");
    // Decoded rows have no padding, so a width of 1280 gives a stride of 5120 bytes.
    capture_rgba(source, image->pixels, image->width, image->height,
                 static_cast<std::int32_t>(image->width * 4), camera_capture_max.width,
                 camera_capture_max.height);
    return {};
}

}  // namespace halvoren::call_leg

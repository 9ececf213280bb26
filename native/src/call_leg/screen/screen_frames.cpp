/*
 * Thins captured RGBA frames to a steady rate for the track's source and turns some of the pushed
 * pictures into JPEG previews for the page. The two timestamps belong to the streaming thread and
 * take no lock. The size of the last pushed picture crosses to other threads through one atomic.
 */
#include "call_leg/screen/screen_frames.hpp"

#include "call_leg/capture.hpp"
#include "call_leg/jpeg_encode.hpp"
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg::screen {

ScreenFrames::ScreenFrames(std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames, Clock clock)
    : source_(std::move(source)), frames_(std::move(frames)), clock_(std::move(clock)) {}

void ScreenFrames::on_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                            std::int32_t stride) {
    const auto now = clock_();
    // Frames at 0, 33 and 66 ms: the second is dropped as 33 < 66, the third passes.
    if (last_push_ && now - *last_push_ < push_interval) return;
    last_push_ = now;
    const auto pushed = capture_rgba(*source_, rgba, width, height, stride, screen_capture_max.width,
                                     screen_capture_max.height);
    // One store for both halves, so a reader never pairs a new width with an old height.
    if (pushed) sent_size_.store(std::uint64_t{pushed->width()} << 32 | pushed->height());
    if (last_preview_ && now - *last_preview_ < local_screen_preview_profile.interval) return;
    // Moved before anything can fail, so a failed preview also waits a full second.
    last_preview_ = now;
    if (!pushed) return;
    auto prefix = tile_frame(preview_key);
    if (!prefix) return;
    auto message = encode_jpeg(*pushed, std::move(*prefix), local_screen_preview_profile.max_size,
                               local_screen_preview_profile.quality);
    if (message) frames_->send(std::move(*message));
}

std::optional<Size> ScreenFrames::sent_size() const {
    const std::uint64_t packed = sent_size_.load();
    if (packed == 0) return std::nullopt;
    return Size{static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

}  // namespace halvoren::call_leg::screen

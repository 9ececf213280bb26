/*
 * Paints striped frames on a thread that starts with the object and hands them to the engine until
 * stop() ends it.
 */
#include "pattern_video_source.hpp"

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <rtc_base/time_utils.h>

#include <chrono>
#include <cstring>

namespace halvoren::test_media_server {

PatternVideoSource::PatternVideoSource(int width, int height, int fps)
    : width_(width), height_(height), fps_(fps), thread_([this] { run(); }) {}

PatternVideoSource::~PatternVideoSource() { stop(); }

// May be called again, as the destructor does after an explicit stop; joinable() makes the second
// call do nothing.
void PatternVideoSource::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void PatternVideoSource::run() {
    const auto period = std::chrono::microseconds(1000000 / fps_);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; !stop_; ++n) {
        auto buffer = webrtc::I420Buffer::Create(width_, height_);
        // Brightness runs from 16 to 235 and starts over: in frame 0 row 0 is 16, row 219 is 235
        // and row 220 is 16. Each frame shifts the pattern by 4 rows.
        for (int y = 0; y < height_; ++y)
            std::memset(buffer->MutableDataY() + y * buffer->StrideY(), static_cast<int>((y + n * 4) % 220 + 16),
                        static_cast<size_t>(width_));
        std::memset(buffer->MutableDataU(), 90, static_cast<size_t>(buffer->StrideU() * buffer->ChromaHeight()));
        std::memset(buffer->MutableDataV(), 160, static_cast<size_t>(buffer->StrideV() * buffer->ChromaHeight()));
        OnFrame(webrtc::VideoFrame::Builder()
                    .set_video_frame_buffer(buffer)
                    .set_timestamp_us(rtc::TimeMicros())
                    .set_rotation(webrtc::kVideoRotation_0)
                    .build());
        // Sleeping to a fixed schedule keeps the time spent painting from lowering the rate.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace halvoren::test_media_server

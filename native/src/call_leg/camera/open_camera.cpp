/*
 * Bridges the blocking camera open to a coroutine and builds the sink that feeds each processed
 * frame to both the video source and the page.
 */
#include "call_leg/camera/open_camera.hpp"

#include <exception>

#include "call_leg/capture.hpp"
#include "call_leg/tile_frame.hpp"
#include "framework/runtime.hpp"

namespace halvoren::call_leg::camera {

FrameSink camera_frame_sink(std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames) {
    return [source = std::move(source), frames = std::move(frames)](std::span<const std::uint8_t> jpeg) {
        (void)capture_jpeg(*source, jpeg);
        auto message = *tile_frame("");
        // The bytes are copied because the span points into a capture buffer that returns to the
        // driver on the next pass.
        message.insert(message.end(), jpeg.begin(), jpeg.end());
        frames->send(std::move(message));
    };
}

asio::awaitable<std::expected<CameraCapture, std::string>> V4l2CameraOpener::open_camera(
    std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames) {
    // Holds a bare this, so the opener must outlive the wait. The sink is moved out when it runs,
    // which makes it good for one run.
    auto blocking = [this, sink = camera_frame_sink(std::move(source), std::move(frames))]() mutable
        -> std::expected<CameraCapture, std::string> {
        try {
            return open(devices_, settings_, std::move(sink));
        } catch (const std::exception& error) {
            return std::unexpected(std::string("the camera task failed: ") + error.what());
        }
    };
    // The inner catch covers throws from the open itself, such as a thread that cannot start; this
    // one covers run_blocking.
    try {
        co_return co_await framework::Runtime::instance().run_blocking(blocking);
    } catch (const std::exception& error) {
        co_return std::unexpected(std::string("the camera task failed: ") + error.what());
    }
}

}  // namespace halvoren::call_leg::camera

#pragma once
// A running camera capture: a detached thread that streams MJPG frames from the chosen device
// and hands every paced frame to a sink. The handle is only a stop flag; dropping it tells the
// thread to end, which it does within one dequeue wait.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "call_leg/camera/v4l2.hpp"

namespace halvoren::call_leg::camera {

class CameraCapture {
public:
    CameraCapture() = default;  // holds no capture
    explicit CameraCapture(std::shared_ptr<std::atomic<bool>> stop) : stop_(std::move(stop)) {}
    CameraCapture(CameraCapture&&) noexcept = default;
    CameraCapture& operator=(CameraCapture&& other) noexcept {
        if (this != &other) {
            signal_stop();
            stop_ = std::move(other.stop_);
        }
        return *this;
    }
    ~CameraCapture() { signal_stop(); }

private:
    void signal_stop() {
        if (stop_) stop_->store(true);
    }
    std::shared_ptr<std::atomic<bool>> stop_;
};

// Called on the capture thread with the JPEG bytes of each processed frame.
using FrameSink = std::function<void(std::span<const std::uint8_t> jpeg)>;

struct CaptureSettings {
    std::string dir = "/dev";
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::chrono::milliseconds interval{66};
    std::chrono::milliseconds dequeue_wait{250};
    std::chrono::milliseconds first_frame_wait{5000};
    std::uint32_t buffers = 4;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// Blocks until the first frame arrived (a capture), the thread gave up (its failure code), or
// the first-frame wait ran out ("record-failed", and the thread is told to stop).
std::expected<CameraCapture, std::string> open(std::shared_ptr<V4l2Devices> devices, CaptureSettings settings,
                                               FrameSink sink);

}  // namespace halvoren::call_leg::camera

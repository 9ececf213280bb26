/*
 * Builds a test JPEG and serves it through the V4L2 camera interfaces without a real device. A
 * reader opens a node, maps its buffers, then alternates wait, which does the pacing, with
 * dequeue, which moves the schedule on and stamps the shared dequeued_ns. Nodes refer back to
 * their TimedCamera for the JPEG and the stamp, so it must outlive them.
 */
#pragma once
// For the benchmarks: a camera that delivers one 720p JPEG every 33 ms of real time, as a
// 30 fps MJPG device would, and notes when it handed out its latest frame.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "call_leg/camera/v4l2.hpp"
#include "call_leg/jpeg_encode.hpp"

namespace halvoren::call_leg {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::vector<std::uint8_t> camera_jpeg() {
    std::vector<std::uint8_t> rgba(1280 * 720 * 4);
    // A row is 5120 bytes and 5120 * 7 is a multiple of 256, so without i / 5120 all rows would be
    // identical.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>((i * 7 + i / 5120) & 0xff);
    std::vector<std::uint8_t> jpeg;
    append_rgba_jpeg(rgba, 1280, 720, 1280 * 4, 85, jpeg);
    return jpeg;
}

// A camera that delivers one JPEG every 33 ms of real time.
class TimedCamera final : public camera::V4l2Devices {
public:
    explicit TimedCamera(std::vector<std::uint8_t> jpeg) : jpeg_(std::move(jpeg)) {}
    // Steady-clock ticks at the latest dequeue, 0 before the first; atomic so that another thread
    // can read it meanwhile.
    std::atomic<std::int64_t> dequeued_ns{0};

    std::optional<std::vector<std::string>> list(const std::string&) override {
        return std::vector<std::string>{"video0"};
    }
    std::unique_ptr<camera::V4l2Node> open(const std::string&) override { return std::make_unique<Node>(*this); }

private:
    class Node final : public camera::V4l2Node {
    public:
        explicit Node(TimedCamera& owner) : owner_(owner), next_(Clock::now()) {}
        std::optional<std::vector<std::uint32_t>> formats() override { return std::vector<std::uint32_t>{camera::mjpg}; }
        std::optional<camera::PixelFormat> set_format(camera::PixelFormat f) override { return f; }
        bool map_buffers(std::uint32_t count) override {
            buffers_.assign(count, owner_.jpeg_);
            return true;
        }
        std::uint32_t buffer_count() const override { return static_cast<std::uint32_t>(buffers_.size()); }
        std::span<const std::uint8_t> buffer(std::uint32_t index) const override { return buffers_.at(index); }
        bool queue(std::uint32_t) override { return true; }
        bool stream_on() override { return true; }
        camera::WaitOutcome wait(std::chrono::milliseconds at_most) override {
            const auto now = Clock::now();
            // With 33 ms to go and at_most 10 ms, three calls time out and the fourth sleeps the
            // last 3 ms or so.
            if (next_ > now + at_most) {
                std::this_thread::sleep_for(at_most);
                return camera::WaitOutcome::timed_out;
            }
            std::this_thread::sleep_until(next_);
            return camera::WaitOutcome::ready;
        }
        std::optional<camera::Dequeued> dequeue() override {
            // Counted from the planned time, not from now: a frame taken 5 ms late leaves 28 ms to
            // the next, so delays do not add up.
            next_ += 33ms;
            // Buffers must be mapped first, since their count is the divisor; with 4 the order is
            // 1, 2, 3, 0.
            index_ = (index_ + 1) % buffer_count();
            owner_.dequeued_ns = Clock::now().time_since_epoch().count();
            return camera::Dequeued{index_, static_cast<std::uint32_t>(owner_.jpeg_.size())};
        }

    private:
        TimedCamera& owner_;
        Clock::time_point next_;
        std::vector<std::vector<std::uint8_t>> buffers_;
        std::uint32_t index_ = 0;
    };
    std::vector<std::uint8_t> jpeg_;
};


}  // namespace halvoren::call_leg

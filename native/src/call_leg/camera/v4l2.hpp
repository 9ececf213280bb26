#pragma once
// The Video4Linux2 calls the camera makes, behind a seam so tests can play a device model.
// One `V4l2Node` is one open device node; releasing it stops its stream, unmaps its buffers,
// gives them back and closes the node.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace halvoren::call_leg::camera {

// The four-character code of a pixel format, as V4L2 packs it.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 | std::uint32_t(std::uint8_t(c)) << 16 |
           std::uint32_t(std::uint8_t(d)) << 24;
}
inline constexpr std::uint32_t mjpg = fourcc('M', 'J', 'P', 'G');

struct PixelFormat {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fourcc = 0;
};

enum class WaitOutcome { ready, timed_out, failed };

struct Dequeued {
    std::uint32_t index = 0;
    std::uint32_t bytes_used = 0;
};

class V4l2Node {
public:
    virtual ~V4l2Node() = default;
    // Every pixel format the node lists for capture; none when the list cannot be read.
    virtual std::optional<std::vector<std::uint32_t>> formats() = 0;
    // Asks for the format, then reads back the one in force; none when either call fails.
    virtual std::optional<PixelFormat> set_format(PixelFormat wanted) = 0;
    // Requests `count` memory-mapped buffers and maps every one the driver grants.
    virtual bool map_buffers(std::uint32_t count) = 0;
    virtual std::uint32_t buffer_count() const = 0;
    virtual std::span<const std::uint8_t> buffer(std::uint32_t index) const = 0;
    virtual bool queue(std::uint32_t index) = 0;
    virtual bool stream_on() = 0;
    virtual WaitOutcome wait(std::chrono::milliseconds at_most) = 0;
    virtual std::optional<Dequeued> dequeue() = 0;
};

class V4l2Devices {
public:
    virtual ~V4l2Devices() = default;
    // The raw file names in `dir`; none when it cannot be read.
    virtual std::optional<std::vector<std::string>> list(const std::string& dir) = 0;
    // Opens the node read-write and non-blocking; null when that fails.
    virtual std::unique_ptr<V4l2Node> open(const std::string& path) = 0;
};

// The kernel's own devices.
std::shared_ptr<V4l2Devices> system_v4l2();

}  // namespace halvoren::call_leg::camera

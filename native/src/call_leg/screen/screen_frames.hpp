#pragma once
// What a screen share does with each captured frame: at most one per 66 ms goes into the
// screen track's source, and at most once a second a small preview of that same frame goes to
// the page under "#screen".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "call_leg/page_sink.hpp"
#include "call_leg/video_source.hpp"

namespace halvoren::call_leg::screen {

inline constexpr std::string_view preview_key = "#screen";
inline constexpr std::chrono::milliseconds push_interval{66};

// Used by the streaming thread alone, one frame at a time.
class ScreenFrames {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    ScreenFrames(std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames,
                 Clock clock = [] { return std::chrono::steady_clock::now(); });
    void on_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::int32_t stride);
    // The size of the last picture that went into the track; none before the first. Any thread.
    std::optional<Size> sent_size() const;

private:
    std::shared_ptr<VideoSource> source_;
    std::shared_ptr<FramesSink> frames_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> last_push_;
    std::optional<std::chrono::steady_clock::time_point> last_preview_;
    std::atomic<std::uint64_t> sent_size_{0};  // width << 32 | height
};

}  // namespace halvoren::call_leg::screen

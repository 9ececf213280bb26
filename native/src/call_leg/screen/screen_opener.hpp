#pragma once
// Opening a screen share: the user picks a screen through the desktop portal and a pipeline
// delivers its frames. The command sees only this seam.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::call_leg::screen {

inline constexpr std::string_view screen_cancelled = "screen-cancelled";
inline constexpr std::string_view screen_failed = "screen-failed";

// RGBA rows of `stride` bytes; called on the pipeline's streaming thread.
using OnFrame = std::function<void(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                                   std::int32_t stride)>;
// Called once, on the main loop, when the stream fails or ends.
using OnEnd = std::function<void()>;

// A running capture. Releasing it stops the frames at once and never waits for the pipeline
// or the portal: both are wound down in the background.
class ScreenCaptureHandle {
public:
    virtual ~ScreenCaptureHandle() = default;
};

// Fired when the leg that asked for a pick goes away: the pick gives up instead of holding the
// screen gate until the user answers a dialog nobody needs any more.
class PickAbandon {
public:
    void fire() {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(mutex_);
            if (fired_) return;
            fired_ = true;
            waiting.swap(listeners_);
        }
        for (auto& listener : waiting) listener();
    }
    // Runs `listener` at once when already fired.
    void on_fire(std::function<void()> listener) {
        {
            std::lock_guard lock(mutex_);
            if (!fired_) {
                listeners_.push_back(std::move(listener));
                return;
            }
        }
        listener();
    }
    bool fired() const {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    mutable std::mutex mutex_;
    bool fired_ = false;
    std::vector<std::function<void()>> listeners_;
};

class ScreenOpener {
public:
    virtual ~ScreenOpener() = default;
    // A running capture, or "screen-cancelled" or "screen-failed" (the cause goes to standard error).
    virtual asio::awaitable<std::expected<std::unique_ptr<ScreenCaptureHandle>, std::string>> open(
        OnFrame on_frame, OnEnd on_end, std::shared_ptr<PickAbandon> abandon) = 0;
};

}  // namespace halvoren::call_leg::screen

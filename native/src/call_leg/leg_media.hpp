#pragma once
// The camera and the screen share of one leg.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "call_leg/camera/camera_capture.hpp"
#include "call_leg/room.hpp"
#include "call_leg/screen/screen_opener.hpp"

namespace halvoren::call_leg {

// Released capture first (its thread is told to stop), then the track, then the publication.
struct Camera {
    camera::CameraCapture capture;
    std::shared_ptr<LocalVideoTrack> track;
    std::shared_ptr<LocalTrackPublication> publication;

    Camera(camera::CameraCapture c, std::shared_ptr<LocalVideoTrack> t) : capture(std::move(c)), track(std::move(t)) {}
    Camera(Camera&&) noexcept = default;
    Camera& operator=(Camera&&) = delete;
    ~Camera() {
        capture = camera::CameraCapture(nullptr);
        track.reset();
        publication.reset();
    }
};

// Releasing it stops the capture, then drops the publication handle (which does not unpublish).
struct Screen {
    std::unique_ptr<screen::ScreenCaptureHandle> capture;
    std::shared_ptr<LocalTrackPublication> publication;
    std::chrono::steady_clock::time_point started;
    // Names this capture, so the end of an earlier one never stops it.
    std::uint64_t token = 0;

    Screen(std::unique_ptr<screen::ScreenCaptureHandle> c, std::shared_ptr<LocalTrackPublication> p,
           std::chrono::steady_clock::time_point s, std::uint64_t t)
        : capture(std::move(c)), publication(std::move(p)), started(s), token(t) {}
    Screen(Screen&&) noexcept = default;
    Screen& operator=(Screen&&) = delete;
    ~Screen() {
        capture.reset();
        publication.reset();
    }
};

// A remote share seen while the local one was starting.
struct PendingYield {
    std::string identity;
    std::chrono::steady_clock::time_point at;
};

}  // namespace halvoren::call_leg

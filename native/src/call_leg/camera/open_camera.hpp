#pragma once
// Opening the leg's camera from an asynchronous task: the blocking open runs on the runtime's
// blocking pool, and every processed frame goes to the camera's video source and, as the
// local tile, to the page.
#include <asio.hpp>

#include <expected>
#include <memory>
#include <string>

#include "call_leg/camera/camera_capture.hpp"
#include "call_leg/page_sink.hpp"
#include "call_leg/video_source.hpp"

namespace halvoren::call_leg::camera {

class CameraOpener {
public:
    virtual ~CameraOpener() = default;
    virtual asio::awaitable<std::expected<CameraCapture, std::string>> open_camera(
        std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames) = 0;
};

// Decodes into the source (a bad picture still goes to the page) and sends the bytes unchanged
// as the tile with the empty key.
FrameSink camera_frame_sink(std::shared_ptr<VideoSource> source, std::shared_ptr<FramesSink> frames);

class V4l2CameraOpener final : public CameraOpener {
public:
    explicit V4l2CameraOpener(std::shared_ptr<V4l2Devices> devices, CaptureSettings settings = {})
        : devices_(std::move(devices)), settings_(std::move(settings)) {}
    asio::awaitable<std::expected<CameraCapture, std::string>> open_camera(std::shared_ptr<VideoSource> source,
                                                                           std::shared_ptr<FramesSink> frames) override;

private:
    std::shared_ptr<V4l2Devices> devices_;
    CaptureSettings settings_;
};

}  // namespace halvoren::call_leg::camera

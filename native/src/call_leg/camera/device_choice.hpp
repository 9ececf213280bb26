#pragma once
// Which camera the leg captures from: the first "video" node, in byte order of the paths, that
// lists MJPG and keeps MJPG once asked for the wanted size.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "call_leg/camera/v4l2.hpp"

namespace halvoren::call_leg::camera {

// The camera's failure codes are the microphone's; the page words them for the camera.
inline constexpr std::string_view no_camera = "no-microphone";
inline constexpr std::string_view camera_failed = "record-failed";

std::expected<std::unique_ptr<V4l2Node>, std::string> open_device(V4l2Devices& devices, const std::string& dir,
                                                                   std::uint32_t width, std::uint32_t height);

}  // namespace halvoren::call_leg::camera

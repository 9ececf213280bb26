#pragma once
// For the test build: camera nodes made of pictures. Each node is a folder of JPEG files that
// it plays in name order, over and over, at 30 frames a second, as an MJPG camera would.
#include <memory>

#include "call_leg/camera/v4l2.hpp"

namespace halvoren::call_leg::camera {

std::shared_ptr<V4l2Devices> picture_cameras();

}  // namespace halvoren::call_leg::camera

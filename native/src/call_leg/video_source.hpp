#pragma once
// The leg's own video sources (camera, screen share) as the media engine's track sources see
// them: a frame pushed here reaches the local track, its encoder and the room.
#include <cstdint>
#include <memory>

#include "call_leg/i420_buffer.hpp"

namespace halvoren::call_leg {

struct VideoFrame {
    std::shared_ptr<const I420Buffer> buffer;
    int rotation = 0;                 // degrees
    std::int64_t timestamp_us = 0;    // wall clock, microseconds since the Unix epoch
};

// Accepts frames from any thread.
class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual void capture(const VideoFrame& frame) = 0;
};

}  // namespace halvoren::call_leg

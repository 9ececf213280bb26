#pragma once
// The leg's own video: a native source that frames are pushed into, and a local track over it
// that the room can publish. The media engine makes both.
#include <expected>
#include <memory>
#include <string>

#include "call_leg/room.hpp"
#include "call_leg/scale_to_fit.hpp"
#include "call_leg/video_source.hpp"

namespace halvoren::call_leg {

struct LocalVideo {
    std::shared_ptr<VideoSource> source;
    std::shared_ptr<LocalVideoTrack> track;
};

class LocalVideoMaker {
public:
    virtual ~LocalVideoMaker() = default;
    // The error text when no engine is running to make them.
    virtual std::expected<LocalVideo, std::string> make(const std::string& track_name, Size size, bool screencast) = 0;
};

}  // namespace halvoren::call_leg

#pragma once
// Remote video for the room-event task: asks the media server for the quality each remote
// video should arrive in, and keeps one forwarder per subscribed remote video track.
#include "call_leg/room_event_handler.hpp"

namespace halvoren::call_leg {

// High while at most one other participant is in the room, medium from two on.
VideoQuality camera_layer(const Room& room);

class RemoteVideoHandler final : public RoomEventHandler {
public:
    void handle(const RoomEvent& event, RoomTaskContext& context) override;
};

}  // namespace halvoren::call_leg

#pragma once
// Handlers that the room-event task runs for each event before it re-sends the participant
// list (remote video, the screen-share yield). A handler never waits.
#include <cstdint>
#include <memory>

#include "call_leg/page_sink.hpp"
#include "call_leg/room_events.hpp"

namespace halvoren::call_leg {

struct AppHandle;
class Forwarders;

struct RoomTaskContext {
    const AppHandle& app;
    const std::shared_ptr<Room>& room;
    const std::shared_ptr<FramesSink>& frames;
    std::uint64_t leg_id;
    Forwarders& forwarders;
};

class RoomEventHandler {
public:
    virtual ~RoomEventHandler() = default;
    virtual void handle(const RoomEvent& event, RoomTaskContext& context) = 0;
};

}  // namespace halvoren::call_leg

#pragma once
// The room-event task of a connected leg: reads the room's events in order, reports connection
// state and the local quality, runs the room-event handlers, and re-sends the participant list
// after every event but "disconnected".
#include <cstdint>
#include <memory>
#include <string_view>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

inline constexpr std::string_view leg_connected = "connected";
inline constexpr std::string_view leg_reconnecting = "reconnecting";
inline constexpr std::string_view leg_disconnected = "disconnected";

// Ends on "disconnected", when the stream ends (the page is told "disconnected" then too), or
// when aborted; each end aborts every forwarder the task holds. Events of a leg that is no
// longer the open one are dropped.
TaskHandle start_room_task(AppHandle app, std::shared_ptr<Room> room, std::unique_ptr<RoomEvents> events,
                           std::shared_ptr<FramesSink> frames, std::uint64_t leg_id);

}  // namespace halvoren::call_leg

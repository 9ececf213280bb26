#pragma once
// Releasing legs in the background: nobody waits for a room to leave.
#include <memory>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

// Cancels the leg's room-event task, then closes its room and releases it on the runtime.
// Returns at once; safe with `slot` locked.
void close_leg(Leg leg);

// Closes a room on the runtime, ignoring the outcome.
void close_room_later(std::shared_ptr<Room> room);

}  // namespace halvoren::call_leg

#pragma once
// The command call_set_mic.
#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

// Mutes (false) or unmutes (true) the open leg's microphone: through its publication once
// published, so the room learns of it, else the track itself; then re-sends the participant
// list. Without a leg it does nothing. Never waits, so the bridge may run it in any task.
void call_set_mic(const AppHandle& app, bool enabled);

}  // namespace halvoren::call_leg

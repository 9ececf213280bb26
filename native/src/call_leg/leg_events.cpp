/*
 * Sends an event from inside the slot, right after matching the leg's id, so no close can fall
 * between check and send.
 */
#include "call_leg/leg_events.hpp"

namespace halvoren::call_leg {

bool emit_for_leg(const AppHandle& app, std::uint64_t leg_id, std::string_view event,
                  const nlohmann::json& payload) {
    return app.state->with_slot([&](Slot& slot) {
        if (!slot.leg || slot.leg->id != leg_id) return false;
        app.emitter->emit(event, payload);
        return true;
    });
}

}  // namespace halvoren::call_leg

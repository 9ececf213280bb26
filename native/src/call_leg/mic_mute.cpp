/*
 * Switches the microphone inside with_slot, so the leg cannot be replaced between the change and
 * the participant list that reports it.
 */
#include "call_leg/mic_mute.hpp"

#include "call_leg/participant_view.hpp"

namespace halvoren::call_leg {

void call_set_mic(const AppHandle& app, bool enabled) {
    app.state->with_slot([&](Slot& slot) {
        if (!slot.leg) return;
        Leg& leg = *slot.leg;
        // set_muted takes the opposite of `enabled`.
        if (leg.mic_publication) {
            leg.mic_publication->set_muted(!enabled);
        } else {
            leg.mic_track->set_muted(!enabled);
        }
        emit_participants(*app.emitter, leg);
    });
}

}  // namespace halvoren::call_leg

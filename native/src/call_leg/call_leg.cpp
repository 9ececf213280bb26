/*
 * Guards the single open leg against late writers and fixes the order in which a leg's parts are
 * let go.
 */
#include "call_leg/call_leg.hpp"

#include "framework/runtime.hpp"

namespace halvoren::call_leg {

Leg::Leg(std::unique_ptr<PlatformAudio> audio, std::shared_ptr<LocalAudioTrack> track, std::uint64_t leg_id)
    : platform_audio(std::move(audio)), mic_track(std::move(track)), id(leg_id) {}

Leg::~Leg() {
    // Members would otherwise be destroyed in reverse declaration order, with the task before the
    // audio; the explicit resets turn that round.
    platform_audio.reset();
    mic_track.reset();
    room.reset();
    mic_publication.reset();
    camera.reset();
    screen.reset();
    pending_yield.reset();
    room_task.reset();
}

CallLeg::CallLeg(CallLegServices services)
    : services_(std::move(services)), camera_gate(executor()), screen_gate(executor()) {}

asio::any_io_executor CallLeg::executor() const {
    return framework::Runtime::instance().tasks().get_executor();
}

bool store(CallLeg& state, std::uint64_t leg_id, LegChange change) {
    const bool applied = state.with_slot([&](Slot& slot) {
        // If leg 3 closed and leg 4 opened during a caller's wait, a change meant for 3 stops
        // here.
        if (!slot.leg || slot.leg->id != leg_id) return false;
        change(*slot.leg);
        return true;
    });
    // A dropped change releases what it carries here, outside the lock.
    change = nullptr;
    return applied;
}

std::optional<Leg> take_leg(std::optional<Leg>& slot_leg) {
    // Moving from an optional leaves it engaged with a hollow Leg, so without the reset the slot
    // would still look open.
    std::optional<Leg> taken = std::move(slot_leg);
    slot_leg.reset();
    return taken;
}

}  // namespace halvoren::call_leg

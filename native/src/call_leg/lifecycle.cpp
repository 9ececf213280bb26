/*
 * Replaces or closes the one leg held in the slot. Opening first gets the audio layer, a recording
 * device and a microphone track, each of which can fail, and only then enters the slot to swap
 * legs. Both commands retire the old leg the same way, through take_leg and close_leg.
 */
#include "call_leg/lifecycle.hpp"

#include "call_leg/close_leg.hpp"
#include "call_leg/participant_view.hpp"

namespace halvoren::call_leg {

namespace {

// The first device that answers is enough; capture uses the layer's default device.
bool has_recording_device(PlatformAudio& audio) {
    const std::int32_t count = audio.recording_device_count();
    for (std::int32_t index = 0; index < count; ++index) {
        if (audio.recording_device(index)) return true;
    }
    return false;
}

}  // namespace

std::expected<void, std::string> call_open_microphone(const AppHandle& app) {
    const auto& input = app.state->services().audio;
    // A build without a platform audio layer has nothing to initialise.
    if (!input) return std::unexpected(std::string(no_microphone));
    auto opened = input->open();
    if (!opened) {
        return std::unexpected(
            std::string(opened.error() == AudioOpenError::init_failed ? no_microphone : record_failed));
    }
    std::unique_ptr<PlatformAudio> audio = std::move(*opened);
    if (!has_recording_device(*audio)) return std::unexpected(std::string(no_microphone));
    auto track = audio->create_device_track("microphone");
    if (!track) return std::unexpected(std::string(record_failed));

    // Every step that returns an error lies above, so a failed opening leaves the current leg
    // running. The swap and the participant list share one slot access, so the list describes the
    // leg just placed.
    app.state->with_slot([&](Slot& slot) {
        if (auto old = take_leg(slot.leg)) close_leg(std::move(*old));
        // Raised before use, so the new leg's number differs from that of the leg it replaces.
        ++slot.opened;
        slot.leg.emplace(std::move(audio), std::move(track), slot.opened);
        emit_participants(*app.emitter, *slot.leg);
    });
    return {};
}

void call_close(CallLeg& state) {
    state.with_slot([](Slot& slot) {
        if (auto old = take_leg(slot.leg)) close_leg(std::move(*old));
    });
}

}  // namespace halvoren::call_leg

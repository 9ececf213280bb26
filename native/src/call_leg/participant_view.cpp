/*
 * Builds the participant list the page shows, from the leg's own state and from the room. Local
 * and remote participants are first turned into the same ParticipantView and then into JSON, so
 * the page gets one shape for both. Each emit sends the full list rather than a difference, so a
 * later event makes up for a lost one.
 */
#include "call_leg/participant_view.hpp"

#include <algorithm>

namespace halvoren::call_leg {

namespace {

// One unmuted publication of the source is enough, even beside muted ones; with no publications
// the result is false.
bool has_unmuted(const RemoteParticipant& participant, TrackSource source) {
    const auto publications = participant.publications();
    return std::ranges::any_of(publications, [source](const auto& publication) {
        return publication->source() == source && !publication->is_muted();
    });
}

}  // namespace

nlohmann::json to_json(const ParticipantView& view) {
    nlohmann::json entry = nlohmann::json::object();
    entry["identity"] = view.identity;
    entry["userId"] = view.user_id;
    entry["name"] = view.name;
    entry["isLocal"] = view.is_local;
    entry["micEnabled"] = view.mic_enabled;
    entry["cameraEnabled"] = view.camera_enabled;
    entry["speaking"] = view.speaking;
    entry["quality"] = view.quality;
    entry["screenShareEnabled"] = view.screen_share_enabled;
    return entry;
}

// The part before the first colon: "anna:phone" gives "anna". Without a colon, find returns npos
// and the whole identity is kept.
std::string user_id_of(std::string_view identity) {
    return std::string(identity.substr(0, identity.find(':')));
}

// Poor and lost share the lowest number, so the page cannot tell them apart. The return after the
// switch covers a value outside the enum.
std::uint8_t quality_number(ConnectionQuality quality) {
    switch (quality) {
        case ConnectionQuality::excellent: return 3;
        case ConnectionQuality::good: return 2;
        case ConnectionQuality::poor:
        case ConnectionQuality::lost: return 1;
    }
    return 1;
}

ParticipantView local_view(const Leg& leg) {
    ParticipantView view;
    view.is_local = true;
    // Read from the track even when it is published, so a mute made through the publication shows
    // here only once the track is muted too.
    view.mic_enabled = !leg.mic_track->is_muted();
    // A camera being opened counts as on; a screen share only once it is published.
    view.camera_enabled = leg.camera_starting || leg.camera.has_value();
    view.screen_share_enabled = leg.screen.has_value();
    // Before the room is joined the view carries just the device states; identity, name and
    // quality keep their defaults.
    if (!leg.room) return view;
    const auto local = leg.room->local_participant();
    view.identity = local->identity();
    view.user_id = user_id_of(view.identity);
    view.name = local->name();
    view.speaking = local->is_speaking();
    view.quality = quality_number(local->connection_quality());
    return view;
}

ParticipantView remote_view(const RemoteParticipant& participant) {
    ParticipantView view;
    view.identity = participant.identity();
    view.user_id = user_id_of(view.identity);
    view.name = participant.name();
    view.is_local = false;
    // A remote device counts as enabled only while it is published and unmuted, unlike the local
    // camera, which counts from the moment it starts.
    view.mic_enabled = has_unmuted(participant, TrackSource::microphone);
    view.camera_enabled = has_unmuted(participant, TrackSource::camera);
    view.speaking = participant.is_speaking();
    view.quality = quality_number(participant.connection_quality());
    view.screen_share_enabled = has_unmuted(participant, TrackSource::screen_share);
    return view;
}

nlohmann::json participants_list(const Leg& leg) {
    nlohmann::json list = nlohmann::json::array();
    // The local participant comes first and is present even without a room, so the list is never
    // empty.
    list.push_back(to_json(local_view(leg)));
    if (leg.room) {
        for (const auto& participant : leg.room->remote_participants()) {
            list.push_back(to_json(remote_view(*participant)));
        }
    }
    return list;
}

void emit_participants(Emitter& emitter, const Leg& leg) {
    emitter.emit(participants_event, participants_list(leg));
}

void emit_current(const AppHandle& app, std::uint64_t leg_id) {
    app.state->with_slot([&](Slot& slot) {
        // The id check keeps a late callback of an ended leg from sending the list of the leg that
        // took its place; with no leg nothing is sent.
        if (slot.leg && slot.leg->id == leg_id) emit_participants(*app.emitter, *slot.leg);
    });
}

}  // namespace halvoren::call_leg

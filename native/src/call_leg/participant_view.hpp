#pragma once
// The page's picture of who is in the call: "call-leg-participants", a fresh snapshot of every
// participant after each change of the leg and each room event.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

struct ParticipantView {
    std::string identity;
    std::string user_id;
    std::string name;
    bool is_local = false;
    bool mic_enabled = false;
    bool camera_enabled = false;
    bool speaking = false;
    std::uint8_t quality = 0;  // 0 only before the room is joined
    bool screen_share_enabled = false;
};

// Members come out sorted by key, as the page's golden lists expect.
nlohmann::json to_json(const ParticipantView& view);

// The identity's bytes before its first ":".
std::string user_id_of(std::string_view identity);
std::uint8_t quality_number(ConnectionQuality quality);

ParticipantView local_view(const Leg& leg);
ParticipantView remote_view(const RemoteParticipant& participant);
// The local entry first, then every remote participant.
nlohmann::json participants_list(const Leg& leg);

// Caller holds `slot`.
void emit_participants(Emitter& emitter, const Leg& leg);
// Takes `slot` itself; sends only while `leg_id` is the open leg's id.
void emit_current(const AppHandle& app, std::uint64_t leg_id);

}  // namespace halvoren::call_leg

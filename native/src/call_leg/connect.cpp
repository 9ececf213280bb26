#include "call_leg/connect.hpp"

#include "call_leg/camera_command.hpp"
#include "call_leg/close_leg.hpp"
#include "call_leg/leg_events.hpp"
#include "call_leg/participant_view.hpp"
#include "call_leg/room_task.hpp"

namespace halvoren::call_leg {

namespace {

struct OpenLeg {
    std::shared_ptr<LocalAudioTrack> mic_track;
    std::uint64_t id;
};

std::optional<OpenLeg> current_leg(CallLeg& state) {
    return state.with_slot([](Slot& slot) -> std::optional<OpenLeg> {
        if (!slot.leg) return std::nullopt;
        return OpenLeg{slot.leg->mic_track, slot.leg->id};
    });
}

// Gives the leg its room. A room joined earlier goes with its task and publication, so a
// second connect cannot leave a live connection behind.
void keep_room(Leg& leg, const std::shared_ptr<Room>& room) {
    if (leg.room) {
        if (leg.room_task) {
            leg.room_task->abort();
            leg.room_task.reset();
        }
        leg.mic_publication.reset();
        close_room_later(std::move(leg.room));
    }
    leg.room = room;
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> call_connect(AppHandle app, std::string url,
                                                               std::string token,
                                                               std::shared_ptr<FramesSink> frames) {
    CallLeg& state = *app.state;
    const auto leg = current_leg(state);
    if (!leg) co_return std::unexpected(std::string(no_leg_for_connect));
    const auto connector = state.services().rooms;
    if (!connector) co_return std::unexpected(std::string(no_media_client));

    auto joined = co_await connector->connect(std::move(url), std::move(token));
    if (!joined) co_return std::unexpected(std::move(joined.error().text));
    const std::shared_ptr<Room> room = std::move(joined->room);
    std::unique_ptr<RoomEvents> events = std::move(joined->events);

    if (!store(state, leg->id, [&room](Leg& open) { keep_room(open, room); })) {
        events.reset();
        try {
            (void)co_await room->close();
        } catch (...) {
        }
        co_return std::expected<void, std::string>{};
    }

    auto published = co_await room->publish_audio(leg->mic_track, AudioPublishOptions{});
    if (!published) co_return std::unexpected(std::move(published.error().text));

    bool started = false;
    store(state, leg->id,
          [&, events = std::move(events), publication = std::move(*published)](Leg& open) mutable {
              // Another connect on this leg replaced the room meanwhile: that one goes on.
              if (open.room != room) return;
              open.room_task = start_room_task(app, room, std::move(events), frames, open.id);
              open.mic_publication = std::move(publication);
              emit_participants(*app.emitter, open);
              started = true;
          });
    if (!started) co_return std::expected<void, std::string>{};

    emit_for_leg(app, leg->id, state_event, std::string(leg_connected));

    // A camera turned on before the room existed is published now; a failure shows only in
    // the participants.
    (void)co_await camera_step(app, room, leg->id);
    co_return std::expected<void, std::string>{};
}

}  // namespace halvoren::call_leg

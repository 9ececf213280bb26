/*
 * Runs one coroutine per connected leg that takes the room's events one at a time. An event goes
 * first to report(), which tells the page about connection state and local quality, then to the
 * handlers from the app's services; unless the room is gone, a fresh participant list follows. The
 * coroutine owns the forwarders that handlers reach through the context, so they end with it.
 */
#include "call_leg/room_task.hpp"

#include <type_traits>

#include "call_leg/forwarders.hpp"
#include "call_leg/leg_events.hpp"
#include "call_leg/participant_view.hpp"

namespace halvoren::call_leg {

namespace {

// The leg's own reaction to an event; true when the room is gone.
bool report(const AppHandle& app, std::uint64_t leg_id, const RoomEvent& event) {
    return std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, room_event::ConnectionQualityChanged>) {
                if (e.is_local) emit_for_leg(app, leg_id, quality_event, quality_number(e.quality));
            } else if constexpr (std::is_same_v<E, room_event::Reconnecting>) {
                emit_for_leg(app, leg_id, state_event, leg_reconnecting);
            } else if constexpr (std::is_same_v<E, room_event::Reconnected>) {
                emit_for_leg(app, leg_id, state_event, leg_connected);
            } else if constexpr (std::is_same_v<E, room_event::Disconnected>) {
                emit_for_leg(app, leg_id, state_event, leg_disconnected);
                return true;
            }
            return false;
        },
        event);
}

// The arguments are taken by value so that the coroutine frame owns them: the context hands the
// handlers references to them.
asio::awaitable<void> run_room_task(AppHandle app, std::shared_ptr<Room> room,
                                    std::unique_ptr<RoomEvents> events, std::shared_ptr<FramesSink> frames,
                                    std::uint64_t leg_id) {
    Forwarders forwarders;
    const auto handlers = app.state->services().room_handlers;
    for (;;) {
        std::optional<RoomEvent> event = co_await events->next();
        if (!event) {
            // A stream that ends without saying so has still lost the room.
            emit_for_leg(app, leg_id, state_event, leg_disconnected);
            co_return;
        }
        const bool lost = report(app, leg_id, *event);
        RoomTaskContext context{app, room, frames, leg_id, forwarders};
        for (const auto& handler : handlers) handler->handle(*event, context);
        // The handlers have seen the disconnect by now; no participant list is sent for a lost
        // room.
        if (lost) co_return;
        emit_current(app, leg_id);
    }
}

}  // namespace

TaskHandle start_room_task(AppHandle app, std::shared_ptr<Room> room, std::unique_ptr<RoomEvents> events,
                           std::shared_ptr<FramesSink> frames, std::uint64_t leg_id) {
    const auto ex = app.state->executor();
    // Mutable, since a const closure could not move the unique_ptr out; with its captures given
    // away, it can start the task just once.
    return spawn_task(ex, [app = std::move(app), room = std::move(room), events = std::move(events),
                           frames = std::move(frames), leg_id]() mutable {
        return run_room_task(std::move(app), std::move(room), std::move(events), std::move(frames), leg_id);
    });
}

}  // namespace halvoren::call_leg

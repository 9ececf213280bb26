/*
 * Moves legs and rooms into detached coroutines on the runtime, which own them until the room has
 * closed. The leg's event task is aborted in the caller, before the handover.
 */
#include "call_leg/close_leg.hpp"

#include "framework/runtime.hpp"

namespace halvoren::call_leg {

namespace {

asio::any_io_executor background() { return framework::Runtime::instance().tasks().get_executor(); }

// Error results and exceptions are both dropped, so the coroutine goes on to release what it owns.
asio::awaitable<void> close_quietly(const std::shared_ptr<Room>& room) {
    try {
        (void)co_await room->close();
    } catch (...) {
    }
}

}  // namespace

void close_leg(Leg leg) {
    if (leg.screen_pick) leg.screen_pick->fire();
    if (leg.room_task) {
        leg.room_task->abort();
        leg.room_task.reset();
    }
    start_detached(background(), [leg = std::move(leg)]() mutable -> asio::awaitable<void> {
        if (leg.room) co_await close_quietly(leg.room);
        // The leg goes with this task, its fields in their release order.
    });
}

void close_room_later(std::shared_ptr<Room> room) {
    start_detached(background(), [room = std::move(room)]() -> asio::awaitable<void> {
        co_await close_quietly(room);
    });
}

}  // namespace halvoren::call_leg

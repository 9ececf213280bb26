/*
 * Passes events from pushing threads to one awaiting reader: the mutex guards the queue and the
 * end flag, while the one-slot channel carries wake-ups and no data.
 */
#include "call_leg/room_events.hpp"

namespace halvoren::call_leg {

RoomEventChannel::RoomEventChannel(const asio::any_io_executor& ex) : wake_(ex, 1) {}

void RoomEventChannel::push(RoomEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        queue_.push_back(std::move(event));
    }
    // Fails when a wake-up is already pending; one is enough, as next() rechecks the queue.
    wake_.try_send(asio::error_code{}, true);
}

void RoomEventChannel::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    wake_.try_send(asio::error_code{}, true);
}

asio::awaitable<std::optional<RoomEvent>> RoomEventChannel::next() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                RoomEvent event = std::move(queue_.front());
                queue_.pop_front();
                co_return event;
            }
            // Tested after the queue, so events pushed before end() are still read.
            if (ended_) co_return std::nullopt;
        }
        co_await wake_.async_receive(asio::use_awaitable);
    }
}

}  // namespace halvoren::call_leg

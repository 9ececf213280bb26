#pragma once
// Runs the room's coroutines from a test's plain thread, with a time limit on every wait.
#include <asio.hpp>

#include <chrono>
#include <future>
#include <optional>

#include "call_leg/room_events.hpp"

namespace halvoren::media_client::testing {

class CoroutineRunner {
public:
    asio::any_io_executor executor() { return pool_.get_executor(); }

    template <class T>
    std::optional<T> run(asio::awaitable<T> work, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        auto result = asio::co_spawn(pool_, std::move(work), asio::use_future);
        if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return result.get();
    }

    // The next room event, or none when the stream ended or nothing came in time.
    std::optional<call_leg::RoomEvent> next_event(call_leg::RoomEvents& events,
                                                  std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        auto event = run(events.next(), limit);
        return event ? *event : std::nullopt;
    }

    // Reads events until one of kind E comes; earlier ones are dropped.
    template <class E>
    std::optional<E> wait_for(call_leg::RoomEvents& events,
                              std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            auto event = next_event(events, left);
            if (!event) return std::nullopt;
            if (auto* wanted = std::get_if<E>(&*event)) return *wanted;
        }
        return std::nullopt;
    }

private:
    asio::thread_pool pool_{2};
};

}  // namespace halvoren::media_client::testing

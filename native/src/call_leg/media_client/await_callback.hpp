#pragma once
// Awaits a result that arrives through a callback on another thread (the room's loop). The
// callback may be called once; the coroutine resumes on its own executor.
#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace halvoren::media_client {

template <class T, class Start>
asio::awaitable<T> await_callback(Start start) {
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(
        [start = std::move(start)](auto handler) mutable {
            using Handler = decltype(handler);
            auto holder = std::make_shared<std::optional<Handler>>(std::move(handler));
            start(std::function<void(T)>([holder](T value) {
                if (!holder->has_value()) return;
                Handler h = std::move(**holder);
                holder->reset();
                auto ex = asio::get_associated_executor(h);
                asio::post(ex, [h = std::move(h), value = std::move(value)]() mutable {
                    std::move(h)(std::move(value));
                });
            }));
        },
        asio::use_awaitable);
}

}  // namespace halvoren::media_client

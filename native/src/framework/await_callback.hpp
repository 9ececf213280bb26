#pragma once
// Awaits a result that arrives through a callback on another thread (a GLib loop thread). The
// callback may be called once; the coroutine resumes on its own executor.
//
// g++ 12 destroys a lambda written inside a co_await expression twice, which releases its
// captures twice. So this is a plain function, and callers name the `start` lambda before
// awaiting: `auto start = [..](auto done) {..}; co_await await_callback<T>(std::move(start));`
#include <asio.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace halvoren::framework {

template <class T, class Start>
class CallbackInitiation {
public:
    explicit CallbackInitiation(Start start) : start_(std::move(start)) {}

    template <class Handler>
    void operator()(Handler handler) {
        auto holder = std::make_shared<std::optional<Handler>>(std::move(handler));
        start_(std::function<void(T)>([holder](T value) {
            if (!holder->has_value()) return;
            Handler h = std::move(**holder);
            holder->reset();
            auto ex = asio::get_associated_executor(h);
            asio::post(ex, [h = std::move(h), value = std::move(value)]() mutable { std::move(h)(std::move(value)); });
        }));
    }

private:
    Start start_;
};

template <class T, class Start>
asio::awaitable<T> await_callback(Start start) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(T)>(CallbackInitiation<T, Start>(std::move(start)),
                                                                         asio::use_awaitable);
}

}  // namespace halvoren::framework

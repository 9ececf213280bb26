#pragma once
// A one-permit asynchronous gate: the camera and screen-share operations each queue on theirs
// across their waits. Taken before `slot`, never while `slot` is held.
#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <utility>

namespace halvoren::call_leg {

class AsyncGate {
public:
    // Gives the permit back when released.
    class Permit {
    public:
        Permit() = default;  // holds nothing
        explicit Permit(AsyncGate* gate) : gate_(gate) {}
        Permit(Permit&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
        Permit& operator=(Permit&&) = delete;
        ~Permit() {
            if (gate_) gate_->permits_.try_send(asio::error_code{}, true);
        }

    private:
        AsyncGate* gate_ = nullptr;
    };

    explicit AsyncGate(const asio::any_io_executor& ex) : permits_(ex, 1) {
        permits_.try_send(asio::error_code{}, true);
    }
    AsyncGate(const AsyncGate&) = delete;
    AsyncGate& operator=(const AsyncGate&) = delete;

    // Waits for the permit; abortable while waiting.
    asio::awaitable<Permit> acquire() {
        (void)co_await permits_.async_receive(asio::use_awaitable);
        co_return Permit(this);
    }

private:
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> permits_;
};

}  // namespace halvoren::call_leg

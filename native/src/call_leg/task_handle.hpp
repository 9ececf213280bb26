#pragma once
// Tasks of the call leg on the asynchronous runtime, abortable through a handle. An abort takes
// effect at the task's next wait and the caller does not wait for it; dropping the handle
// leaves the task running.
#include <asio.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <memory>
#include <utility>

namespace halvoren::call_leg {

class TaskHandle {
public:
    // asio 1.22 cannot build a channel of void(error_code) alone, hence the bool.
    using AbortChannel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;

    explicit TaskHandle(std::shared_ptr<AbortChannel> abort) : abort_(std::move(abort)) {}
    void abort() const {
        if (abort_) abort_->try_send(asio::error_code{}, true);
    }

private:
    std::shared_ptr<AbortChannel> abort_;
};

// Starts `make_body()` (a callable returning asio::awaitable<void>) detached on `ex`. The start is
// posted, never run inline, so callers may hold the leg's lock: the body may need it at once.
// The callable lives as long as the task; failures are swallowed.
template <class MakeBody>
void start_detached(const asio::any_io_executor& ex, MakeBody make_body) {
    asio::post(ex, [ex, make_body = std::move(make_body)]() mutable {
        asio::co_spawn(
            ex,
            [make_body = std::move(make_body)]() mutable -> asio::awaitable<void> {
                try {
                    co_await make_body();
                } catch (...) {
                }
            },
            asio::detached);
    });
}

// Like start_detached, on a strand of its own, and abortable through the handle.
template <class MakeBody>
TaskHandle spawn_task(const asio::any_io_executor& ex, MakeBody make_body) {
    const asio::any_io_executor strand = asio::make_strand(ex);
    auto abort = std::make_shared<TaskHandle::AbortChannel>(strand, 1);
    start_detached(strand, [abort, make_body = std::move(make_body)]() mutable -> asio::awaitable<void> {
        using namespace asio::experimental::awaitable_operators;
        co_await (make_body() || abort->async_receive(asio::use_awaitable));
    });
    return TaskHandle(std::move(abort));
}

}  // namespace halvoren::call_leg

#pragma once
// The process's asynchronous runtime: a task pool for commands and a blocking pool
// for work that may sleep (transcoding, D-Bus round trips, child processes).
#include <asio.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <functional>
#include <type_traits>
#include <utility>

namespace halvoren::framework {

class Runtime {
public:
    static Runtime& instance();

    asio::thread_pool& tasks() { return tasks_; }
    asio::thread_pool& blocking() { return blocking_; }

    // Runs f on the blocking pool and resumes the caller with its result.
    template <class F>
    auto run_blocking(F f) -> asio::awaitable<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        co_return co_await asio::co_spawn(
            blocking_, [f = std::move(f)]() mutable -> asio::awaitable<R> { co_return f(); },
            asio::use_awaitable);
    }

    // Starts a detached coroutine on the task pool.
    template <class Awaitable>
    void spawn(Awaitable&& a) {
        asio::co_spawn(tasks_, std::forward<Awaitable>(a), asio::detached);
    }

    void stop();

private:
    Runtime();
    asio::thread_pool tasks_;
    asio::thread_pool blocking_;
};

// Queues fn on the window system's thread (the GLib default main context).
void post_to_main(std::function<void()> fn);

// True on the thread that owns the GLib default main context.
bool on_main_thread();

}  // namespace halvoren::framework

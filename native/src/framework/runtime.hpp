#pragma once
// The process's asynchronous runtime: a task pool for commands, a blocking pool for work that may
// sleep (transcoding, D-Bus round trips, child processes, SQL, files), and a small pool of its own for
// the page's downloads, which can take as long as a slow host likes: however many a page starts, they
// never hold a thread of the blocking pool.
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
    asio::thread_pool& downloads() { return downloads_; }

    // Runs f on the blocking pool and resumes the caller with its result.
    // f must be a named object that lives in the caller's frame: g++ 12 destroys a temporary
    // in a co_await expression twice, so temporaries are refused at compile time.
    template <class F>
    auto run_blocking(F& f) -> asio::awaitable<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto work = call<R>(&f);
        if constexpr (std::is_void_v<R>) {
            co_await asio::co_spawn(blocking_, std::move(work), asio::use_awaitable);
        } else {
            R result = co_await asio::co_spawn(blocking_, std::move(work), asio::use_awaitable);
            co_return result;
        }
    }

    // Starts a detached coroutine on the task pool.
    template <class Awaitable>
    void spawn(Awaitable&& a) {
        asio::co_spawn(tasks_, std::forward<Awaitable>(a), asio::detached);
    }

    void stop();

private:
    template <class R, class F>
    static asio::awaitable<R> call(F* f) {
        co_return (*f)();
    }

    Runtime();
    asio::thread_pool tasks_;
    asio::thread_pool blocking_;
    asio::thread_pool downloads_;
};

// Queues fn on the window system's thread (the GLib default main context).
void post_to_main(std::function<void()> fn);

// True on the thread that owns the GLib default main context.
bool on_main_thread();

}  // namespace halvoren::framework

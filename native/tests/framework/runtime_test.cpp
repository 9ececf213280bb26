/*
 * Checks that blocking work handed to the runtime finishes, runs on another thread and lets go of
 * what it captured. Each test starts a coroutine on the runtime's tasks through wait, which holds
 * the test thread until the result or the exception arrives. The coroutine in turn awaits
 * run_blocking.
 */
#include "framework/runtime.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

using halvoren::framework::Runtime;

namespace {

template <class T>
T wait(asio::awaitable<T> a) {
    // The handler refers to this local promise, which stays alive because the function cannot
    // return before the handler has set it.
    std::promise<T> done;
    asio::co_spawn(Runtime::instance().tasks(), std::move(a), [&](std::exception_ptr e, T value) {
        if (e) done.set_exception(e);
        else done.set_value(std::move(value));
    });
    return done.get_future().get();
}

TEST(Runtime, BlockingWorkOwnsItsCapturesExactlyOnce) {
    auto owned = std::make_shared<std::string>(4096, 'x');
    std::weak_ptr<std::string> watch = owned;
    for (int i = 0; i < 200; ++i) {
        // The pointer is a parameter so that the coroutine frame holds its own copy, and measure
        // adds another. Once wait returns, both must be gone, leaving owned as the only reference.
        auto size = wait([](std::shared_ptr<std::string> s) -> asio::awaitable<std::size_t> {
            auto measure = [s] { return s->size(); };
            co_return co_await Runtime::instance().run_blocking(measure);
        }(owned));
        ASSERT_EQ(size, 4096u);
        ASSERT_EQ(owned.use_count(), 1) << "a capture outlived the work or was released twice";
    }
    owned.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Runtime, BlockingWorkRunsOffTheCallingThread) {
    auto caller = wait([]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
        // Read inside the coroutine, so the comparison is with the thread that awaits the work and
        // not with the test's own.
        auto here = std::this_thread::get_id();
        auto where = [] { return std::this_thread::get_id(); };
        auto there = co_await Runtime::instance().run_blocking(where);
        co_return std::pair{here, there};
    }());
    EXPECT_NE(caller.first, caller.second);
}

TEST(Runtime, VoidWorkCompletes) {
    auto flag = std::make_shared<bool>(false);
    // The coroutine returns the flag because wait needs a value to pass on; the work itself
    // returns nothing.
    auto done = wait([](std::shared_ptr<bool> f) -> asio::awaitable<bool> {
        auto set = [f] { *f = true; };
        co_await Runtime::instance().run_blocking(set);
        co_return *f;
    }(flag));
    EXPECT_TRUE(done);
}

}  // namespace

// The one-permit gate of camera and screen-share operations.
#include <gtest/gtest.h>

#include "call_leg/async_gate.hpp"
#include "call_leg/task_handle.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

// The gate's single permit goes from the test to the second task, past a waiter that was aborted.
TEST(AsyncGate, OneHolderAtATimeAndAbortableWhileWaiting) {
    AsyncGate gate(framework::Runtime::instance().tasks().get_executor());
    // The optional lets the test choose when the permit goes back: reset() destroys it.
    auto first = std::make_optional(run_now(gate.acquire()));

    auto journal = std::make_shared<Journal>();
    auto take = [&](std::string who) {
        return spawn_task(framework::Runtime::instance().tasks().get_executor(),
                          [&gate, journal, who]() -> asio::awaitable<void> {
                              auto permit = co_await gate.acquire();
                              journal->note(who + " holds");
                          });
    };
    auto aborted = take("aborted");
    // Aborted while the permit is still held, so this task cannot have passed the gate yet.
    aborted.abort();
    auto second = take("second");
    // Absence cannot be polled for, so both tasks get a fixed 30 ms in which a wrong pass would
    // show.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(journal->lines().empty()) << "nobody passes while the first holds the permit";
    first.reset();
    EXPECT_TRUE(eventually([&] { return journal->has("second holds"); }));
    EXPECT_FALSE(journal->has("aborted holds"));
    // The second gave its permit back when it ended.
    auto again = run_now(gate.acquire());
    (void)again;
}

}  // namespace
}  // namespace halvoren::call_leg::testing

#pragma once
// Answers a call from a coroutine on the runtime's task pool: for command bodies that await
// blocking work or other tasks without holding a pool thread.
#include "framework/bridge/call.hpp"
#include "framework/runtime.hpp"

#include <memory>
#include <utility>

namespace halvoren::framework::bridge {

// body(Call&) returns asio::awaitable<Answer>; the call lives until the answer is sent.
template <class Body>
void answer_from_task(Call call, Body body) {
    auto shared = std::make_shared<Call>(std::move(call));
    Runtime::instance().spawn([shared, body = std::move(body)]() mutable -> asio::awaitable<void> {
        Answer answer = co_await body(*shared);
        shared->responder.answer(std::move(answer));
    });
}

}  // namespace halvoren::framework::bridge

#pragma once
// Hands a blocking call to the runtime's blocking pool and resumes the awaiting
// coroutine on its own executor with the call's result. Runtime::run_blocking
// co_awaits a temporary capturing lambda, whose captures g++ 12 destroys twice;
// this path has no coroutine frame of its own. Callers keep the returned
// awaitable in a named variable before co_await for the same reason.
#include "framework/runtime.hpp"

#include <exception>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace halvoren::updater {

// F returns a std::expected<T, std::string>; an exception it throws becomes the error.
template <class F>
auto on_blocking_pool(F f) -> asio::awaitable<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto& pool = framework::Runtime::instance().blocking();
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
        [&pool](auto handler, F fn) {
            asio::post(pool, [handler = std::move(handler), fn = std::move(fn)]() mutable {
                R result = [&]() -> R {
                    try {
                        return fn();
                    } catch (const std::exception& e) {
                        return std::unexpected(std::string(e.what()));
                    }
                }();
                auto executor = asio::get_associated_executor(handler);
                asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                    std::move(handler)(std::move(result));
                });
            });
        },
        asio::use_awaitable, std::move(f));
}

}  // namespace halvoren::updater

#pragma once
// Waiting on a call leg from a test's plain thread.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "call_leg/connect.hpp"
#include "framework/runtime.hpp"

namespace halvoren::media_client::testing {

// Polls until `done` holds or `limit` passes.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// call_connect on the runtime's tasks, as the bridge runs it; a join that takes over 20 s fails.
inline std::expected<void, std::string> connect_leg(call_leg::AppHandle app, const std::string& url,
                                                    const std::string& token,
                                                    std::shared_ptr<call_leg::FramesSink> frames) {
    auto joined = asio::co_spawn(framework::Runtime::instance().tasks(),
                                 call_leg::call_connect(std::move(app), url, token, std::move(frames)),
                                 asio::use_future);
    if (joined.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::unexpected(std::string("the join did not end within 20 s"));
    return joined.get();
}

}  // namespace halvoren::media_client::testing

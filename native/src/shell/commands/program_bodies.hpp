#pragma once
// The native bodies of the eleven program commands. Each is a seam that its own module fills; a body
// left empty fails its command with a clear text instead of pretending to succeed.
#include "framework/bridge/channel.hpp"
#include "framework/bridge/event_hub.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvoren::framework {
class Application;
}

namespace halvoren::shell::commands {

using Failure = std::string;
using RawBytes = std::vector<std::uint8_t>;
using framework::bridge::Channel;

struct NotifyRequest {
    std::string title;
    std::string body;
    nlohmann::json target;
    bool silent = false;
    std::optional<std::uint32_t> timeout_ms;
};

struct ProgramBodies {
    // Tasks of the asynchronous runtime.
    std::function<asio::awaitable<std::expected<void, Failure>>(NotifyRequest)> notify_message;
    std::function<asio::awaitable<std::expected<bool, Failure>>(Channel on_progress)> install_rpm_update;
    std::function<asio::awaitable<std::expected<RawBytes, Failure>>(RawBytes recording)> voice_to_m4a;
    // A large recording, in a file that lives until the answer.
    std::function<asio::awaitable<std::expected<RawBytes, Failure>>(std::filesystem::path recording)> voice_file_to_m4a;
    std::function<asio::awaitable<std::expected<void, Failure>>(std::string url, std::string token, Channel frames)> call_connect;
    std::function<asio::awaitable<void>(bool enabled)> call_set_mic;
    std::function<asio::awaitable<std::expected<void, Failure>>(bool enabled, Channel frames)> call_set_camera;
    std::function<asio::awaitable<std::expected<void, Failure>>(bool enabled, Channel frames)> call_set_screen_share;
    // Run to their end on the main thread.
    std::function<std::expected<void, Failure>()> call_open_microphone;
    std::function<void()> call_close;
};

// Every body this program has, over the application's window and event hub. A body left empty is a
// command not built yet; the dispatcher answers that for it.
ProgramBodies program_bodies(framework::Application& app, std::shared_ptr<framework::bridge::EventHub> events);

}  // namespace halvoren::shell::commands

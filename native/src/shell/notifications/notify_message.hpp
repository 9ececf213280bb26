#pragma once
// Desktop notifications through the session bus's notification service.
#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace halvoren::notifications {

struct NotifyArgs {
    std::string title;
    std::string body;
    nlohmann::json target;              // handed back untouched when the user acts on it
    bool silent = false;                // true: no sound is requested
    std::optional<uint32_t> timeout_ms; // absent: the service's default; 0: gone at once
};

// Called on the notification's waiting thread with the target of the notification
// the user acted on and the service's activation token for it ("" when it sent none);
// the shell raises the main window with the token, then emits "notification-clicked".
using OnClicked = std::function<void(const nlohmann::json& target, const std::string& activation_token)>;

// Shows one notification. Answers once the service has accepted it; the answer of
// the user is awaited on a thread of its own, which calls on_clicked at most once.
// Fails with the service's (or the bus library's) error text.
asio::awaitable<std::expected<void, std::string>> notify_message(const NotifyArgs& args, OnClicked on_clicked);

}  // namespace halvoren::notifications

#pragma once
// Calls to the desktop's notification service (org.freedesktop.Notifications).
#include "shell/notifications/notify_message.hpp"
#include "shell/notifications/response_waiter.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace halvoren::notifications {

inline constexpr const char* kServiceName = "org.freedesktop.Notifications";
inline constexpr const char* kServicePath = "/org/freedesktop/Notifications";
inline constexpr const char* kServiceInterface = "org.freedesktop.Notifications";

struct ShownNotification {
    uint32_t id = 0;
    std::shared_ptr<ResponseWaiter> waiter;  // subscribed before the notification was sent
};

// Blocking: sends Notify on the connection and returns the service's identifier
// with a waiter for its answer. A notification that must expire at once is
// closed again right after it was accepted.
std::expected<ShownNotification, std::string> show_notification(GDBusConnection* connection, const NotifyArgs& args);

// Blocking: the same on the session bus.
std::expected<ShownNotification, std::string> show_notification_on_session_bus(const NotifyArgs& args);

}  // namespace halvoren::notifications

#pragma once
#include <string>

namespace halvoren::notifications {

// This desktop never asks the user: notifications are always allowed, whether or
// not a notification service is running.
inline std::string notification_permission() { return "granted"; }
inline std::string request_notification_permission() { return "granted"; }

}  // namespace halvoren::notifications

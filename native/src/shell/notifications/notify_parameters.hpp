#pragma once
#include "shell/notifications/notify_message.hpp"

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvoren::notifications {

inline constexpr const char* kDefaultAction = "default";
inline constexpr const char* kDefaultActionLabel = "Open";
inline constexpr const char* kSoundHint = "sound-name";
inline constexpr const char* kNewMessageSound = "message-new-instant";

// The expire_timeout sent with Notify: -1 asks for the service's default. An
// expiry of 0 means "never" to the service, so a notification that must be gone
// at once is sent with the shortest expiry there is and closed right after.
int32_t expire_timeout_for(const std::optional<uint32_t>& timeout_ms);

// True when the notification must be closed as soon as the service has shown it.
inline bool expires_at_once(const std::optional<uint32_t>& timeout_ms) { return timeout_ms == 0u; }

// The text with &, < and > written as entities, for a service that reads the body as markup.
std::string escape_markup(std::string_view text);

// The (susssasa{sv}i) arguments of org.freedesktop.Notifications.Notify, floating. The body holds
// what other people wrote; where the service reads it as markup (it announces "body-markup") it is
// escaped, so nobody's text becomes a link, an image or formatting.
GVariant* notify_parameters(const NotifyArgs& args, std::string_view app_name, bool body_markup);

}  // namespace halvoren::notifications

#pragma once
// Waits for the notification service's answer to one notification.
#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace halvoren::notifications {

struct NotificationAnswer {
    enum class Kind { action_invoked, closed, failed };
    Kind kind;
    std::string detail;  // the action key, the close reason as text, or the error text
    // Sent by the service just before ActionInvoked; presenting a window with it lets the focus
    // through the desktop's focus-stealing prevention. Empty when the service sends none.
    std::string activation_token;
};

// Subscribes to ActionInvoked and NotificationClosed before Notify is sent, so an
// answer that comes before anyone waits is queued rather than lost. The signals
// are queued on a main context of the waiter's own and handled only by wait_for.
class ResponseWaiter {
public:
    explicit ResponseWaiter(GDBusConnection* connection,
                            std::chrono::milliseconds closed_check = std::chrono::seconds(5));
    ~ResponseWaiter();
    ResponseWaiter(const ResponseWaiter&) = delete;
    ResponseWaiter& operator=(const ResponseWaiter&) = delete;

    // Blocks the calling thread until the first answer that names id, until limit has passed
    // (answer closed, "expired") or until abandon() (answer closed, "replaced"). Answers for
    // other notifications are dropped; the subscription ends with the waiter.
    NotificationAnswer wait_for(uint32_t id, std::optional<std::chrono::milliseconds> limit = std::nullopt);

    // Ends the wait, now or as soon as it starts. Any thread.
    void abandon();

private:
    static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                          const gchar* signal, GVariant* parameters, gpointer self);
    static gboolean on_closed_check(gpointer self);
    static gboolean on_expired(gpointer self);

    GDBusConnection* connection_;
    GMainContext* context_;
    guint action_subscription_ = 0;
    guint closed_subscription_ = 0;
    guint token_subscription_ = 0;
    std::chrono::milliseconds closed_check_;
    uint32_t id_ = 0;
    std::optional<NotificationAnswer> answer_;
    std::atomic<bool> abandoned_{false};
    std::string activation_token_;
};

}  // namespace halvoren::notifications

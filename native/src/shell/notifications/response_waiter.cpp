/*
 * Waits for the first answer to one notification by running a private main context on the waiting
 * thread. The constructor subscribes to the service's signals, which queue on that context until
 * wait_for sets the identifier and runs it. Signals, the expiry timer and the connection check all
 * record their outcome in answer_, and the first one to do so wins. Only abandon is meant for
 * another thread while a wait is running; it ends the wait without an answer of its own.
 */
#include "shell/notifications/response_waiter.hpp"

#include "shell/notifications/notification_service.hpp"

#include <cstring>

namespace halvoren::notifications {

ResponseWaiter::ResponseWaiter(GDBusConnection* connection, std::chrono::milliseconds closed_check)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      context_(g_main_context_new()),
      closed_check_(closed_check) {
    // Signal subscriptions deliver to the thread-default context current when made.
    g_main_context_push_thread_default(context_);
    // Signals for all the service's notifications arrive here, since the argument filter matches
    // only strings and identifiers are numbers; on_signal picks out ours.
    action_subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kServiceName, kServiceInterface, "ActionInvoked", kServicePath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &ResponseWaiter::on_signal, this, nullptr);
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kServiceName, kServiceInterface, "NotificationClosed", kServicePath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &ResponseWaiter::on_signal, this, nullptr);
    token_subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kServiceName, kServiceInterface, "ActivationToken", kServicePath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &ResponseWaiter::on_signal, this, nullptr);
    // Popping also releases the context, so a different thread can take it over in wait_for.
    g_main_context_pop_thread_default(context_);
}

ResponseWaiter::~ResponseWaiter() {
    // Unsubscribing comes first so that nothing new is queued while the context is drained, and
    // the connection is released last because these calls need it.
    g_dbus_connection_signal_unsubscribe(connection_, action_subscription_);
    g_dbus_connection_signal_unsubscribe(connection_, closed_subscription_);
    g_dbus_connection_signal_unsubscribe(connection_, token_subscription_);
    // Callbacks already queued on our context must not run after we are gone.
    while (g_main_context_pending(context_)) g_main_context_iteration(context_, FALSE);
    g_main_context_unref(context_);
    g_object_unref(connection_);
}

void ResponseWaiter::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer data) {
    auto* self = static_cast<ResponseWaiter*>(data);
    // Later signals cannot replace an answer: the close that follows a click is ignored. While id_
    // is 0 nothing can be matched, so wait_for sets it before running the context.
    if (self->answer_ || self->id_ == 0) return;
    if (std::strcmp(signal, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* token = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &token);
        // Only remembered, not an answer yet. For notification 7, ActivationToken (7, "t") is
        // stored here, and ActionInvoked (7, "default") then answers with "default" and "t". A
        // token arriving after the action would be missed.
        if (id == self->id_) self->activation_token_ = token;
    } else if (std::strcmp(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        if (id == self->id_)
            self->answer_ =
                NotificationAnswer{NotificationAnswer::Kind::action_invoked, key, self->activation_token_};
    } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (id == self->id_)
            self->answer_ = NotificationAnswer{NotificationAnswer::Kind::closed, std::to_string(reason)};
    }
}

gboolean ResponseWaiter::on_closed_check(gpointer data) {
    auto* self = static_cast<ResponseWaiter*>(data);
    if (!self->answer_ && g_dbus_connection_is_closed(self->connection_))
        self->answer_ = NotificationAnswer{NotificationAnswer::Kind::failed, "the session bus connection was closed"};
    // Keeps the timer repeating, since the connection may close at a later moment.
    return G_SOURCE_CONTINUE;
}

gboolean ResponseWaiter::on_expired(gpointer data) {
    auto* self = static_cast<ResponseWaiter*>(data);
    // Reported as closed, so the caller treats running out of time as an ordinary end and not as a
    // failure.
    if (!self->answer_) self->answer_ = NotificationAnswer{NotificationAnswer::Kind::closed, "expired"};
    return G_SOURCE_REMOVE;
}

void ResponseWaiter::abandon() {
    // The flag is set before the wakeup; in the other order the waiting thread could wake, see no
    // change and block again.
    abandoned_ = true;
    g_main_context_wakeup(context_);
}

NotificationAnswer ResponseWaiter::wait_for(uint32_t id, std::optional<std::chrono::milliseconds> limit) {
    id_ = id;
    // Makes this thread the owner of the context, which it must be to run it; the matching pop is
    // at the end.
    g_main_context_push_thread_default(context_);
    GSource* expiry = nullptr;
    // Without a limit there is no expiry source and the wait may last until an answer, a closed
    // connection or abandon. A notification with a 3000 ms timeout comes here with 8000 ms, as
    // notify_message adds its grace period.
    if (limit) {
        expiry = g_timeout_source_new(static_cast<guint>(limit->count()));
        g_source_set_callback(expiry, &ResponseWaiter::on_expired, this, nullptr);
        g_source_attach(expiry, context_);
    }
    // A closed connection sends no further signals; look now and then so the
    // thread can report it instead of waiting forever.
    GSource* check = g_timeout_source_new(static_cast<guint>(closed_check_.count()));
    g_source_set_callback(check, &ResponseWaiter::on_closed_check, this, nullptr);
    g_source_attach(check, context_);
    // Checked once right away, so a connection that is already closed is reported without waiting
    // for the first timer tick.
    on_closed_check(this);
    while (!answer_ && !abandoned_) g_main_context_iteration(context_, TRUE);
    // The loop ended with no answer, so it was abandoned. An answer that came in first is kept.
    if (!answer_) answer_ = NotificationAnswer{NotificationAnswer::Kind::closed, "replaced"};
    // Both sources carry a pointer to this object and must leave the context before it can go
    // away. Destroying detaches a source, and unref drops the reference from its creation.
    g_source_destroy(check);
    g_source_unref(check);
    if (expiry) {
        // Valid even if the timer has fired and removed itself: our reference keeps the source
        // alive, and destroying it again does nothing.
        g_source_destroy(expiry);
        g_source_unref(expiry);
    }
    g_main_context_pop_thread_default(context_);
    return *answer_;
}

}  // namespace halvoren::notifications

/*
 * Sends a notification over D-Bus with blocking calls and pairs its identifier with a waiter for
 * the user's answer. The waiter subscribes first, then the service's capabilities decide how the
 * body is written, then Notify is sent. The blocking calls hold up their thread, so they belong on
 * one that may wait.
 */
#include "shell/notifications/notification_service.hpp"

#include "shell/notifications/executable_name.hpp"
#include "shell/notifications/glib_handles.hpp"
#include "shell/notifications/notify_parameters.hpp"

#include <iostream>

namespace halvoren::notifications {

namespace {
// A failure is only logged: the notification was already accepted, so showing it still counts as a
// success.
void close_notification(GDBusConnection* connection, uint32_t id) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(connection, kServiceName, kServicePath, kServiceInterface,
                                                  "CloseNotification", g_variant_new("(u)", id), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (error) std::cerr << "halvoren: closing an expired notification failed: " << error_text(error.get()) << '\n';
}

// Whether the service reads bodies as markup. A service that cannot say is taken at its word of
// nothing: plain text.
bool reads_body_markup(GDBusConnection* connection) {
    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(connection, kServiceName, kServicePath, kServiceInterface,
                                                  "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    // Wrapped only after the call, because the call is what fills raw in.
    GErrorPtr error(raw);
    if (error) return false;
    GVariantIter* capabilities = nullptr;
    // The call demanded an (as) reply, so this unpacking cannot meet another type. The iterator is
    // allocated here and freed below, while the "&s" strings are borrowed from the reply.
    g_variant_get(reply.get(), "(as)", &capabilities);
    bool markup = false;
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) markup = markup || g_strcmp0(capability, "body-markup") == 0;
    g_variant_iter_free(capabilities);
    return markup;
}
}  // namespace

std::expected<ShownNotification, std::string> show_notification(GDBusConnection* connection, const NotifyArgs& args) {
    // Must exist before Notify is sent: a click or close that arrives before anyone waits is then
    // queued on the waiter's context instead of being lost.
    auto waiter = std::make_shared<ResponseWaiter>(connection);

    GError* raw = nullptr;
    GVariantPtr reply(g_dbus_connection_call_sync(connection, kServiceName, kServicePath, kServiceInterface, "Notify",
                                                  notify_parameters(args, executable_name(), reads_body_markup(connection)), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    GErrorPtr error(raw);
    if (error) return std::unexpected(error_text(error.get()));

    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // An expiry of 0 means "never" to the service; closing is how "at once" is done.
    if (expires_at_once(args.timeout_ms)) close_notification(connection, id);
    return ShownNotification{id, std::move(waiter)};
}

std::expected<ShownNotification, std::string> show_notification_on_session_bus(const NotifyArgs& args) {
    GError* raw = nullptr;
    // This reference is dropped on return; the waiter holds its own, so the connection survives
    // for the answer.
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (error) return std::unexpected(error_text(error.get()));
    return show_notification(bus.get(), args);
}

}  // namespace halvoren::notifications

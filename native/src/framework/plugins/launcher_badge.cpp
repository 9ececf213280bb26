/*
 * Tells the desktop's launcher how many unread items to show by broadcasting one signal on the
 * session bus. Success means the signal was handed to the connection, not that a launcher received
 * or displayed it.
 */
#include "framework/plugins/launcher_badge.hpp"

#include <gio/gio.h>

namespace halvoren::framework::plugins {

std::expected<void, std::string> set_launcher_badge(const std::string& identifier, std::optional<std::int64_t> count) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string text = error ? error->message : "no session bus";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    // Zero, negative and missing counts all hide the badge: 5 goes out as count 5 and visible
    // true, nullopt or -3 as count 0 and visible false.
    bool visible = count && *count > 0;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(visible ? *count : 0));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(visible));
    std::string app_uri = "application://" + identifier + ".desktop";
    gboolean sent = g_dbus_connection_emit_signal(bus, nullptr, "/com/canonical/unity/launcherentry/halvoren",
                                                  "com.canonical.Unity.LauncherEntry", "Update",
                                                  g_variant_new("(sa{sv})", app_uri.c_str(), &props), &error);
    // Drops only this call's reference to the shared bus connection.
    g_object_unref(bus);
    if (!sent) {
        std::string text = error ? error->message : "signal not sent";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    return {};
}

}  // namespace halvoren::framework::plugins

/*
 * Registers the window commands of the page and reports focus changes back to it. Apart from the
 * badge count, each command goes through add_window_command, which finds the caller's GtkWindow by
 * label on the main thread and hands it to a small action. Actions that change something answer
 * null, the others a JSON value read from GTK or GDK at that moment. Focus takes the opposite
 * path: watch_focus connects to the window's signal, and its handler emits an event to the page's
 * label.
 */
#include "framework/plugins/window_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/launcher_badge.hpp"

namespace halvoren::framework::plugins {

using bridge::ArgReader;

namespace {
using Lookup = WindowPlugin::WindowLookup;
using WindowAction = std::function<Answer(GtkWindow*, const Call&)>;

// GDK holds these state bits, and a window not yet realized has no GdkWindow; it then counts as
// having none of them.
bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & state);
}

// The calling page's own window.
void add_window_command(bridge::CommandRouter& router, const Lookup& lookup, const char* command, WindowAction action) {
    // The window is looked up on each call and not at registration, so no pointer is kept that
    // could outlive its window.
    add_on_main(router, "window", command, [lookup, action](const Call& call) -> Answer {
        GtkWindow* window = lookup(call.caller.window_label);
        if (!window) return std::unexpected("window " + call.caller.window_label + " not found");
        return action(window, call);
    });
}

// GTK and GDK measure in logical pixels, the answer is in device pixels: 800 by 600 at scale
// factor 2 gives 1600 by 1200. The outer size includes the window manager's frame; before the
// window is realized there is no frame to ask for, and the allocation is answered instead.
Answer size_of(GtkWindow* window, bool outer) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(window), &a);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int w = a.width, h = a.height;
    if (outer)
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            w = frame.width, h = frame.height;
        }
    return nlohmann::json{{"width", w * scale}, {"height", h * scale}};
}
}  // namespace

WindowPlugin::WindowPlugin(bridge::CommandRouter& router, std::shared_ptr<bridge::EventHub> events, WindowLookup lookup,
                           std::string identifier)
    : events_(std::move(events)) {
    auto null = nlohmann::json(nullptr);
    add_window_command(router, lookup, "show", [null](GtkWindow* w, const Call&) -> Answer {
        gtk_widget_show(GTK_WIDGET(w));
        return null;
    });
    add_window_command(router, lookup, "unminimize", [null](GtkWindow* w, const Call&) -> Answer {
        gtk_window_deiconify(w);
        return null;
    });
    add_window_command(router, lookup, "set_focus", [null](GtkWindow* w, const Call&) -> Answer {
        // Presenting also shows a hidden window. Whether the keyboard focus follows is up to the
        // window manager.
        gtk_window_present(w);
        return null;
    });
    add_window_command(router, lookup, "request_user_attention", [null](GtkWindow* w, const Call& call) -> Answer {
        // Any attention type asks for the urgency hint; null withdraws it.
        auto value = ArgReader(call).optional<nlohmann::json>("value");
        if (!value) return std::unexpected(value.error());
        gtk_window_set_urgency_hint(w, value->has_value());
        return null;
    });
    // The badge belongs to the application's identifier and not to a window, so this command skips
    // the window lookup.
    add_on_main(router, "window", "set_badge_count", [identifier, null](const Call& call) -> Answer {
        auto count = ArgReader(call).optional<std::uint32_t>("count");
        if (!count) return std::unexpected(count.error());
        // A count of 0 is passed on as the value 0; only an absent count becomes nullopt.
        auto sent = set_launcher_badge(identifier, *count ? std::optional<std::int64_t>(**count) : std::nullopt);
        if (!sent) return std::unexpected("could not set the badge count: " + sent.error());
        return null;
    });
    // GTK's gboolean is an int; without the bool conversion the page would get 1 or 0 in place of
    // true or false.
    add_window_command(router, lookup, "is_focused", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(bool(gtk_window_is_active(w))); });
    add_window_command(router, lookup, "is_visible", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); });
    add_window_command(router, lookup, "is_minimized", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(has_state(w, GDK_WINDOW_STATE_ICONIFIED)); });
    add_window_command(router, lookup, "is_maximized", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(bool(gtk_window_is_maximized(w))); });
    add_window_command(router, lookup, "is_fullscreen", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(has_state(w, GDK_WINDOW_STATE_FULLSCREEN)); });
    add_window_command(router, lookup, "title", [](GtkWindow* w, const Call&) -> Answer {
        const char* t = gtk_window_get_title(w);
        // GTK returns null for a window that never had a title, and a JSON string cannot be built
        // from a null pointer.
        return nlohmann::json(t ? t : "");
    });
    add_window_command(router, lookup, "scale_factor", [](GtkWindow* w, const Call&) -> Answer { return nlohmann::json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); });
    add_window_command(router, lookup, "inner_size", [](GtkWindow* w, const Call&) -> Answer { return size_of(w, false); });
    add_window_command(router, lookup, "outer_size", [](GtkWindow* w, const Call&) -> Answer { return size_of(w, true); });
}

// The view must already sit inside its window: for a loose view the topmost widget is no window,
// and nothing is connected. Each call adds another handler, so watching one window twice would
// send every change twice.
void WindowPlugin::watch_focus(WebKitWebView* view, const std::string& label) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (!GTK_IS_WINDOW(top)) return;
    // Owned by the signal connection, whose destroy notifier below deletes it. It shares the event
    // hub, so the handler does not depend on the plugin still being there.
    struct Watch {
        std::shared_ptr<bridge::EventHub> events;
        std::string label;
    };
    // The signal tells only that the property changed, so the handler reads the current value, for
    // focus gained and lost alike.
    g_signal_connect_data(top, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer data) {
                              auto* watch = static_cast<Watch*>(data);
                              watch->events->emit_to(watch->label, focus_changed_event, bool(gtk_window_is_active(w)));
                          }),
                          new Watch{events_, label}, [](gpointer p, GClosure*) { delete static_cast<Watch*>(p); },
                          GConnectFlags(0));
}

}  // namespace halvoren::framework::plugins

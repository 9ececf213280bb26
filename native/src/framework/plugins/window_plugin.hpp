#pragma once
// What the page may do with its window: show, unminimize, focus, ask for attention, set the badge
// count; read its state; and hear "window-focus-changed" (payload: focused or not) when focus moves.
// It cannot close, move, resize or hide it. Main thread.
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/event_hub.hpp"
#include "framework/plugin.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace halvoren::framework::plugins {

inline constexpr const char* focus_changed_event = "window-focus-changed";

class WindowPlugin : public Plugin {
public:
    using WindowLookup = std::function<GtkWindow*(const std::string& label)>;

    WindowPlugin(bridge::CommandRouter& router, std::shared_ptr<bridge::EventHub> events, WindowLookup lookup,
                 std::string identifier);

    void on_web_view(Application&, WebKitWebView* view, const std::string& label) override { watch_focus(view, label); }
    void watch_focus(WebKitWebView* view, const std::string& label);

private:
    std::shared_ptr<bridge::EventHub> events_;
};

}  // namespace halvoren::framework::plugins

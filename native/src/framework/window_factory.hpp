#pragma once
#include "framework/app_context.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace halvoren::framework {

class Application;

struct CreatedWindow {
    GtkWindow* window;
    WebKitWebView* view;
};

// Main thread. Builds the window and its web view from the configuration; nothing is shown yet.
CreatedWindow create_window(Application& app, const WindowConfig& config);

// Points the view at the configured page of the embedded assets.
void load_page(WebKitWebView* view, const WindowConfig& config);

// Test builds only: lets WebKitWebDriver drive the main web view. A no-op otherwise.
void enable_automation(Application& app);

}  // namespace halvoren::framework

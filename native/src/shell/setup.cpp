/*
 * Prepares the window labelled main, then adds the open and quit actions and a tray whose two
 * items do the same. It stops at the first failure, so without a web view neither the actions nor
 * the tray are created.
 */
#include "shell/setup.hpp"

#include "framework/tray.hpp"
#include "shell/main_window.hpp"
#include "shell/media_permissions.hpp"

namespace halvoren::shell {

namespace {

// The callbacks hold app by reference, so app must outlive the tray and its actions.
std::expected<void, std::string> build_tray(framework::Application& app) {
    // The menu items are application actions too, so the desktop (and tests) can reach them over the bus.
    app.add_action("open", [&app] { show_main_window(app); });
    app.add_action("quit", [&app] { app.exit(0); });

    const auto& id = app.context().package.identifier;
    char* icon_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), "tray", nullptr);
    framework::TraySpec spec{.id = "main",
                             .tooltip = "Halvoren",
                             .items = {{"open", "Open Halvoren"}, {"quit", "Quit Halvoren"}},
                             .icon_png = app.context().tray_icon_png,
                             .icon_dir = icon_dir};
    g_free(icon_dir);
    return framework::create_tray(spec, [&app](const std::string& item) {
        // These ids must match the ones listed in the spec above; an id that matches neither does
        // nothing.
        if (item == "open") show_main_window(app);
        else if (item == "quit") app.exit(0);
    });
}

}  // namespace

std::expected<void, std::string> setup(framework::Application& app) {
    WebKitWebView* view = app.web_view(main_window_label);
    if (!view) return std::unexpected("no \"main\" webview window to grant the microphone on");
    grant_microphone(view);
    keep_on_embedded_page(app);
    return build_tray(app);
}

}  // namespace halvoren::shell

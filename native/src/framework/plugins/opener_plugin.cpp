/*
 * Registers open_url, which passes an address through the URL scope and then to the launcher, and
 * injects the script whose clicks come back through that same command. A scripted click therefore
 * gets the same scope check as a direct call.
 */
#include "framework/plugins/opener_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/link_interception_script.hpp"

#include <gio/gio.h>

namespace halvoren::framework::plugins {

OpenerPlugin::OpenerPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::UrlScope> scope, Launcher launcher) {
    // The handler holds its own copies of the scope pointer and launcher, so it does not depend on
    // this object staying alive.
    add_on_main(router, "opener", "open_url", [scope, launcher](const Call& call) -> Answer {
        auto url = bridge::ArgReader(call).required<std::string>("url");
        if (!url) return std::unexpected(url.error());
        if (auto admitted = scope->check(*url); !admitted) return std::unexpected(admitted.error());
        if (auto opened = launcher(*url); !opened) return std::unexpected(opened.error());
        return nlohmann::json(nullptr);
    });
}

void OpenerPlugin::intercept_links(WebKitWebView* view) {
    // Injection at document start puts the listener in place before the page's content loads;
    // subframes do not get it.
    WebKitUserScript* script = webkit_user_script_new(link_interception_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    // The content manager keeps its own reference, so ours is released here.
    webkit_user_script_unref(script);
}

OpenerPlugin::Launcher OpenerPlugin::system_launcher() {
    return [](const std::string& url) -> std::expected<void, std::string> {
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
        std::string text = error ? error->message : "no handler";
        g_clear_error(&error);
        return std::unexpected("could not open " + url + ": " + text);
    };
}

}  // namespace halvoren::framework::plugins

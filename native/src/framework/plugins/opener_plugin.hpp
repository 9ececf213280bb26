#pragma once
// Opens addresses with the system's handler (open_url, inside the URL scope) and intercepts link
// clicks that would open a new browsing context.
#include "framework/acl/url_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <expected>
#include <functional>
#include <memory>

namespace halvoren::framework::plugins {

class OpenerPlugin : public Plugin {
public:
    // Hands an admitted address to the system; replaceable so tests launch nothing.
    using Launcher = std::function<std::expected<void, std::string>(const std::string& url)>;

    OpenerPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::UrlScope> scope, Launcher launcher = system_launcher());

    void on_web_view(Application&, WebKitWebView* view, const std::string&) override { intercept_links(view); }
    static void intercept_links(WebKitWebView* view);
    static Launcher system_launcher();
};

}  // namespace halvoren::framework::plugins

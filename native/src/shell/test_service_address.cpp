/*
 * Lets a loopback address from the environment reach the page as a global variable. The text is
 * parsed and rebuilt in one fixed form, and only then is a plugin holding it registered. For a web
 * view the plugin adds a script that sets the variable at document start. When the variable is
 * unset or refused, no plugin is added.
 */
#include "shell/test_service_address.hpp"

#include "framework/application.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace halvoren::shell {

std::optional<std::string> loopback_service_url(std::string_view text) {
    const std::string copy(text);
    GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::nullopt;
    const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    const int port = g_uri_get_port(uri);
    const std::string path = g_uri_get_path(uri);
    const bool bare = !g_uri_get_userinfo(uri) && !g_uri_get_query(uri) && !g_uri_get_fragment(uri);
    // The getters point into uri, so everything needed is copied or tested before this release.
    g_uri_unref(uri);
    // The test build's page policy admits exactly these.
    if (scheme != "http" || (host != "127.0.0.1" && host != "localhost") || port <= 0 || !bare) return std::nullopt;
    if (!path.empty() && path != "/") return std::nullopt;
    return "http://" + host + ":" + std::to_string(port);
}

void TestServiceAddress::on_web_view(framework::Application&, WebKitWebView* view, const std::string&) {
    // dump() quotes and escapes the address, which makes it a valid script string literal.
    const std::string source = "globalThis.__HALVOREN_SERVICE_URL__ = " + nlohmann::json(url_).dump() + ";";
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
}

void use_service_url_from_environment(framework::Application& app) {
    const char* text = std::getenv("HALVOREN_SERVICE_URL");
    if (!text) return;
    auto url = loopback_service_url(text);
    if (!url) {
        std::cerr << "halvoren: HALVOREN_SERVICE_URL is not http://127.0.0.1:PORT or http://localhost:PORT; ignored"
                  << std::endl;
        return;
    }
    app.add_plugin(std::make_unique<TestServiceAddress>(*url));
}

}  // namespace halvoren::shell

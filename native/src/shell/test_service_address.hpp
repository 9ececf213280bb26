#pragma once
// Test builds only: the chat service's address comes from HALVOREN_SERVICE_URL, so every end-to-end
// test can run its own service on a free loopback port.
#include "framework/plugin.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace halvoren::shell {

// The address when it is plain http on a loopback host with a port, without path; nothing otherwise.
std::optional<std::string> loopback_service_url(std::string_view text);

// Hands the address to the page before its scripts run; the page's API base reads it.
class TestServiceAddress : public framework::Plugin {
public:
    explicit TestServiceAddress(std::string url) : url_(std::move(url)) {}
    void on_web_view(framework::Application&, WebKitWebView* view, const std::string&) override;

private:
    std::string url_;
};

// Adds the plugin when HALVOREN_SERVICE_URL is set; a value outside loopback is refused with a warning.
void use_service_url_from_environment(framework::Application& app);

}  // namespace halvoren::shell

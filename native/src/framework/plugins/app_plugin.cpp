/*
 * Registers read-only commands whose values are worked out once, at construction, and then
 * returned unchanged on the main thread. The stored handlers capture the value alone, not the
 * package or the router.
 */
#include "framework/plugins/app_plugin.hpp"

#include "framework/plugins/command_runner.hpp"

#include <webkit2/webkit2.h>

namespace halvoren::framework::plugins {

AppPlugin::AppPlugin(bridge::CommandRouter& router, PackageInfo package) {
    auto constant = [&router](const char* command, nlohmann::json value) {
        add_on_main(router, "app", command, [value](const Call&) -> Answer { return value; });
    };
    constant("name", package.product_name);
    constant("version", package.version);
    constant("identifier", package.identifier);
    // An install kind of "unknown" reaches the page as null, not as that word.
    constant("bundle_type", package.install_kind == "unknown" ? nlohmann::json(nullptr) : nlohmann::json(package.install_kind));
    constant("supports_multiple_windows", false);
    constant("framework_version", std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                                      "." + std::to_string(webkit_get_micro_version()));
}

}  // namespace halvoren::framework::plugins

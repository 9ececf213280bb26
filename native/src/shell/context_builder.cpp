/*
 * Fills the application context from compiled-in configuration, after checking that the package
 * version is well formed.
 */
#include "shell/context_builder.hpp"

#include "app_config.hpp"
#include "grants.hpp"

#include <regex>

namespace halvoren::shell {

namespace {
bool is_semantic_version(const std::string& v) {
    // Compiled once, on first use. For example 1.2.3 and 1.2.3-beta.1+7 match, while 1.2 lacks a
    // part and 01.2.3 has a leading zero.
    static const std::regex pattern(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
    return std::regex_match(v, pattern);
}
}  // namespace

std::expected<framework::AppContext, std::string> build_context() {
    framework::AppContext context;
    context.package = config::package();
    if (!is_semantic_version(context.package.version))
        return std::unexpected("version " + context.package.version + " is not a semantic version");
    context.windows = config::windows();
    context.policy = config::production_policy();
    context.asset_scope = config::asset_scope();
    context.updater = config::updater();
    context.grants = config::grants();
    // Stored as a pointer, not a copy, so the embedded assets must outlive the context.
    context.assets = &framework::embedded_assets();
    context.window_icon_rgba = config::window_icon_rgba();
    context.tray_icon_png = config::tray_icon_png();
    return context;
}

}  // namespace halvoren::shell

/*
 * Turns a scope pattern that begins with a directory variable into a path under the directories
 * GLib reports for the user, carrying the rest of the pattern over unchanged.
 */
#include "framework/acl/scope_directories.hpp"

#include <glib.h>

#include <array>
#include <utility>

namespace halvoren::framework::acl {

ScopeDirectories ScopeDirectories::for_application(const std::string& identifier) {
    std::filesystem::path data = std::filesystem::path(g_get_user_data_dir()) / identifier;
    // GLib answers null when no download directory is configured; Downloads under the home
    // directory then stands in.
    const char* download = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return ScopeDirectories{
        data,
        std::filesystem::path(g_get_user_config_dir()) / identifier,
        data,
        download ? std::filesystem::path(download) : std::filesystem::path(g_get_home_dir()) / "Downloads",
    };
}

std::optional<std::filesystem::path> ScopeDirectories::expand(const std::string& pattern) const {
    const std::array<std::pair<std::string, const std::filesystem::path*>, 4> variables{{
        {"$APPLOCALDATA", &app_local_data},
        {"$APPCONFIG", &app_config},
        {"$APPDATA", &app_data},
        {"$DOWNLOAD", &download},
    }};
    for (const auto& [name, dir] : variables) {
        if (pattern == name) return *dir;
        // The slash is part of the match, so "$APPDATABASE/x" does not pass as "$APPDATA".
        if (pattern.starts_with(name + "/")) return *dir / pattern.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace halvoren::framework::acl

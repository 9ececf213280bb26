#pragma once
// The directories that scope patterns name: $APPLOCALDATA, $APPCONFIG, $APPDATA and $DOWNLOAD.
#include <filesystem>
#include <optional>
#include <string>

namespace halvoren::framework::acl {

struct ScopeDirectories {
    std::filesystem::path app_local_data;
    std::filesystem::path app_config;
    std::filesystem::path app_data;
    std::filesystem::path download;

    // The user's directories for this application identifier (XDG locations).
    static ScopeDirectories for_application(const std::string& identifier);

    // "$APPLOCALDATA/halvoren" -> "/home/u/.local/share/<id>/halvoren"; nullopt for an unknown variable.
    std::optional<std::filesystem::path> expand(const std::string& pattern) const;
};

}  // namespace halvoren::framework::acl

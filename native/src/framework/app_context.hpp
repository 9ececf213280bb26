#pragma once
// What the application is built from: the built-in configuration and the embedded assets.
#include "framework/asset_table.hpp"
#include "framework/content_policy.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace halvoren::framework {

struct WindowConfig {
    std::string label;
    std::string title;
    std::string page;  // path inside the asset table
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    std::string background;  // "#rrggbb"
    bool drag_drop_handling = true;
};

// One grant entry is "plugin:" + plugin + "|" + command.
struct Grants {
    std::string window_pattern;
    std::vector<std::string> commands;
    std::vector<std::string> fs_scope;   // e.g. "$APPLOCALDATA/**"
    std::vector<std::string> url_scope;  // e.g. "https://*"
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string public_key;
};

struct PackageInfo {
    std::string product_name;
    std::string version;
    std::string package_name;
    std::string identifier;
    std::string install_kind;  // "deb", "rpm", "appimage" or "unknown"
};

struct AppContext {
    PackageInfo package;
    std::vector<WindowConfig> windows;
    ContentPolicy policy;
    std::string asset_scope;  // local-file scheme pattern, e.g. "$APPLOCALDATA/halvoren/downloads/*"
    UpdaterConfig updater;
    Grants grants;
    const AssetTable* assets = nullptr;
    std::span<const std::uint8_t> window_icon_rgba;  // 32x32
    std::span<const std::uint8_t> tray_icon_png;     // 128x128
};

}  // namespace halvoren::framework

#pragma once
// A tray icon through the desktop's indicator library, loaded at run time.
// Without the library or an indicator host the program simply has no tray.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace halvoren::framework {

struct TrayItem {
    std::string id;
    std::string text;
};

struct TraySpec {
    std::string id;
    std::string tooltip;
    std::vector<TrayItem> items;
    std::span<const std::uint8_t> icon_png;
    std::string icon_dir;  // where the icon file is written for the indicator to read
};

using TrayMenuHandler = std::function<void(const std::string& item_id)>;

// Main thread. Fails when the menu or the icon cannot be built; a missing indicator
// library is not a failure (one line goes to standard error).
std::expected<void, std::string> create_tray(const TraySpec& spec, TrayMenuHandler on_item);

}  // namespace halvoren::framework

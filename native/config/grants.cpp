#include "grants.hpp"

#include <string>
#include <utility>
#include <vector>

namespace halvoren::config {

namespace {
using Group = std::pair<const char*, std::vector<const char*>>;

// Plugin and its granted commands; "plugin:" + plugin + "|" + command is the granted name.
const std::vector<Group> granted_commands{
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
             "version", "framework_version"}},
    {"dialog", {"save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read", "read_dir",
            "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "remove", "rename",
            "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file",
            "remove_files",
            // scope entries: they name scopes, no command
            "scope-app-index", "scope-app-recursive"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"opener", {"open_url"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"sql", {"close", "execute", "load", "select"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
              "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
              "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"upload", {"download"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor",
                "scene_identifier", "set_badge_count", "set_focus", "set_overlay_icon", "show", "theme", "title",
                "unminimize"}},
};
}  // namespace

framework::Grants grants() {
    framework::Grants out;
    out.window_pattern = "main";
    for (const auto& [plugin, commands] : granted_commands)
        for (const char* command : commands) out.commands.push_back(std::string("plugin:") + plugin + "|" + command);
    out.fs_scope = {"$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCONFIG", "$APPCONFIG/**",
                    "$APPDATA",      "$APPDATA/**",      "$DOWNLOAD",  "$DOWNLOAD/**"};
    // mailto and tel go to the desktop's mail and phone handlers, as intercepted links do.
    out.url_scope = {"https://*", "http://*", "mailto:*", "tel:*", "x-apple.systempreferences:*", "ms-settings:*"};
    return out;
}

}  // namespace halvoren::config

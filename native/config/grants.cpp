#include "grants.hpp"

#include <string>
#include <utility>
#include <vector>

namespace halvoren::config {

namespace {
using Group = std::pair<const char*, std::vector<const char*>>;

// Plugin and its granted commands; "plugin:" + plugin + "|" + command is the granted name. Only commands
// the program has: a command added later is refused until it is granted here.
const std::vector<Group> granted_commands{
    {"app", {"bundle_type", "identifier", "name", "supports_multiple_windows", "version", "framework_version"}},
    {"dialog", {"save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {"copy_file", "exists", "mkdir", "read_dir", "read_file", "remove", "remove_files", "rename", "stat", "write_file"}},
    {"opener", {"open_url"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"restart"}},
    {"sql", {"close", "execute", "load", "select"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"upload", {"cancel_download", "download"}},
    {"window", {"inner_size", "is_focused", "is_fullscreen", "is_maximized", "is_minimized", "is_visible", "outer_size",
                "request_user_attention", "scale_factor", "set_badge_count", "set_focus", "show", "title", "unminimize"}},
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

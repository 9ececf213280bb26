/*
 * Decides whether a window showing a given page may run a command, using grants copied in at
 * construction that the check itself only reads.
 */
#include "framework/acl/access_control.hpp"

#include <glib.h>

namespace halvoren::framework::acl {

AccessControl::AccessControl(const Grants& grants, std::string page_origin)
    : commands_(grants.commands.begin(), grants.commands.end()),
      window_pattern_(grants.window_pattern),
      page_origin_(std::move(page_origin)) {}

std::expected<void, std::string> AccessControl::check(const std::string& command, const std::string& window_label,
                                                      const std::string& origin) const {
    // Program commands need no grant of their own, but the same window and page.
    bool granted = !command.starts_with("plugin:") || commands_.contains(command);
    // An empty pattern refuses every window. The pattern is a glob, so "main-*" matches "main-2",
    // while the origin must be equal to the last byte.
    bool allowed = granted && !window_pattern_.empty() &&
                   g_pattern_match_simple(window_pattern_.c_str(), window_label.c_str()) && origin == page_origin_;
    if (!allowed) return std::unexpected("Command " + command + " not allowed by ACL");
    return {};
}

}  // namespace halvoren::framework::acl

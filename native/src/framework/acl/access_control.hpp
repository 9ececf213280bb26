#pragma once
// Which commands a page may call: the calling window must match the grant's window pattern and the
// page must be the embedded one; a framework command ("plugin:...") must also be granted by name.
#include "framework/app_context.hpp"

#include <expected>
#include <string>
#include <unordered_set>

namespace halvoren::framework::acl {

class AccessControl {
public:
    AccessControl(const Grants& grants, std::string page_origin);

    // Fails with "Command NAME not allowed by ACL".
    std::expected<void, std::string> check(const std::string& command, const std::string& window_label,
                                           const std::string& origin) const;

    bool granted(const std::string& command) const { return commands_.contains(command); }

private:
    std::unordered_set<std::string> commands_;
    std::string window_pattern_;
    std::string page_origin_;
};

}  // namespace halvoren::framework::acl

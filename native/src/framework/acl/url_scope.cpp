#include "framework/acl/url_scope.hpp"

#include <glib.h>

namespace halvoren::framework::acl {

std::expected<void, std::string> UrlScope::check(const std::string& url) const {
    // Only a well-formed absolute address counts; the pattern then sees it as written.
    bool valid = g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr) &&
                 url.find_first_of(" \t\r\n") == std::string::npos;
    if (valid)
        for (const auto& pattern : patterns_)
            if (g_pattern_match_simple(pattern.c_str(), url.c_str())) return {};
    return std::unexpected("url not allowed by scope: " + url);
}

}  // namespace halvoren::framework::acl

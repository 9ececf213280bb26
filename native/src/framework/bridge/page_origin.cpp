/*
 * Reduces an address to its origin with GLib's URI parser, so a path, query or letter case cannot
 * make two addresses of one origin differ.
 */
#include "framework/bridge/page_origin.hpp"

#include "framework/ascii_case.hpp"

#include <glib.h>

namespace halvoren::framework::bridge {

std::string origin_of(const std::string& uri) {
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return {};
    std::string out;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    // about:blank has a scheme but no host, so it gives an empty origin.
    if (scheme && host && *host) {
        out = std::string(scheme) + "://" + host;
        if (int port = g_uri_get_port(parsed); port > 0) out += ":" + std::to_string(port);
        out = ascii_lower(out);
    }
    g_uri_unref(parsed);
    return out;
}

}  // namespace halvoren::framework::bridge

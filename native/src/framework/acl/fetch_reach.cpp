/*
 * Turns the policy's source list into rules once, at construction, then tries each address against
 * them until one admits it. Scheme and host are lowercased on both sides and so compare without
 * regard to case, while paths keep theirs. A policy with neither directive leaves no rules, and
 * then nothing is admitted.
 */
#include "framework/acl/fetch_reach.hpp"

#include "framework/ascii_case.hpp"

#include <glib.h>

#include <algorithm>
#include <optional>

namespace halvoren::framework::acl {


namespace {
int default_port(const std::string& scheme) { return scheme == "https" ? 443 : scheme == "http" ? 80 : -1; }

struct Address {
    std::string scheme, host, path;
    int port;
};

std::optional<Address> parse_address(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::nullopt;
    std::optional<Address> out;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme && host && *host) {
        std::string s = ascii_lower(scheme);
        int port = g_uri_get_port(uri);
        out = Address{s, ascii_lower(host), g_uri_get_path(uri), port > 0 ? port : default_port(s)};
    }
    g_uri_unref(uri);
    return out;
}

// A host source: [scheme "://"] host [":" port] [path]. Quoted keywords and nonces reach nothing.
std::optional<std::pair<std::string, std::string>> split_scheme(const std::string& source) {
    auto at = source.find("://");
    if (at == std::string::npos) return std::nullopt;
    return std::pair{ascii_lower(source.substr(0, at)), source.substr(at + 3)};
}
}  // namespace

FetchReach::FetchReach(const ContentPolicy& policy) {
    const std::vector<std::string>* list = nullptr;
    // The first directive present wins even if its list is empty; the two are never merged.
    for (const char* name : {"connect-src", "default-src"}) {
        auto it = std::ranges::find_if(policy.directives, [&](const auto& d) { return d.first == name; });
        if (it != policy.directives.end()) {
            list = &it->second;
            break;
        }
    }
    if (!list) return;
    for (const auto& text : *list) {
        if (text.empty() || text.front() == '\'') continue;
        if (text.back() == ':' && text.find('/') == std::string::npos) {
            sources_.push_back({ascii_lower(text.substr(0, text.size() - 1)), "", 0, ""});
            continue;
        }
        // Without a scheme a source means the page's own, which no download uses.
        auto split = split_scheme(text);
        if (!split) continue;
        auto [scheme, rest] = *split;
        Source source{scheme, "", default_port(scheme), ""};
        auto slash = rest.find('/');
        if (slash != std::string::npos) source.path = rest.substr(slash), rest.resize(slash);
        auto colon = rest.rfind(':');
        if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
            std::string port = rest.substr(colon + 1);
            rest.resize(colon);
            // Five digits at most keep stoi within range; an empty or non-numeric port drops the
            // whole source.
            if (port == "*") source.port = 0;
            else if (!port.empty() && std::ranges::all_of(port, [](char c) { return g_ascii_isdigit(c); }) && port.size() <= 5)
                source.port = std::stoi(port);
            else continue;
        }
        source.host = ascii_lower(rest);
        if (source.host.empty()) continue;
        sources_.push_back(std::move(source));
    }
}

bool FetchReach::admits(const std::string& url) const {
    auto address = parse_address(url);
    if (!address || (address->scheme != "http" && address->scheme != "https")) return false;
    for (const auto& s : sources_) {
        // A source for plain http also admits the same place over https.
        bool scheme = s.scheme == address->scheme || (s.scheme == "http" && address->scheme == "https");
        if (!scheme) continue;
        if (s.host.empty()) return true;
        // Only the "*" is cut, so the dot stays: ".example.com" ends "a.example.com" but not
        // "example.com" or "badexample.com".
        bool host = s.host.starts_with("*.") ? address->host.ends_with(s.host.substr(1))
                                             : address->host == s.host;
        if (!host) continue;
        int wanted = s.port == -1 ? default_port(s.scheme) : s.port;
        bool port = wanted == 0 || wanted == address->port ||
                    (s.port == -1 && s.scheme == "http" && address->scheme == "https" && address->port == 443);
        if (!port) continue;
        // A path ending in a slash is a prefix, so "/dl/" admits "/dl/x"; "/dl" admits only
        // itself.
        bool path = s.path.empty() || s.path == "/" ||
                    (s.path.back() == '/' ? address->path.starts_with(s.path) : address->path == s.path);
        if (path) return true;
    }
    return false;
}

}  // namespace halvoren::framework::acl

/*
 * Edits and prints a content-security policy kept as an ordered list, and derives from a service
 * address the http and WebSocket origins. A source is added through the look-up by name, and
 * printing keeps the order in which directives and sources were added.
 */
#include "framework/content_policy.hpp"

#include <algorithm>

namespace halvoren::framework {

// The result points into the directives vector, so adding a directive may leave it dangling.
std::vector<std::string>* ContentPolicy::find(std::string_view name) {
    auto it = std::ranges::find_if(directives, [&](const auto& d) { return d.first == name; });
    return it == directives.end() ? nullptr : &it->second;
}

void ContentPolicy::add_source(std::string_view directive, std::string source) {
    auto* sources = find(directive);
    if (!sources) sources = &directives.emplace_back(std::string(directive), std::vector<std::string>{}).second;
    if (std::ranges::find(*sources, source) == sources->end()) sources->push_back(std::move(source));
}

std::string ContentPolicy::to_string() const {
    std::string out;
    for (const auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (const auto& s : sources) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

std::optional<ServiceOrigins> service_origins(std::string_view base_url) {
    const auto scheme_end = base_url.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::string_view scheme = base_url.substr(0, scheme_end);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    std::string_view authority = base_url.substr(scheme_end + 3);
    // Without a path the search gives npos and the whole rest stays; "localhost:8080/api" is cut
    // to "localhost:8080".
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // An @ would carry user credentials into the origin, and a space would split it into two
    // sources once printed.
    if (authority.empty() || authority.find_first_of("@ ") != std::string_view::npos) return std::nullopt;
    return ServiceOrigins{std::string(scheme) + "://" + std::string(authority),
                          std::string(scheme == "https" ? "wss" : "ws") + "://" + std::string(authority)};
}

}  // namespace halvoren::framework

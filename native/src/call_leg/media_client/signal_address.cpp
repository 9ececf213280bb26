/*
 * Builds the WebSocket address from the server url and the token, and removes both from texts
 * meant for display. Both functions strip trailing slashes from the url and escape the token
 * through the same helper, so scrub() finds the token in the form that signal_address() wrote.
 */
#include "call_leg/media_client/signal_address.hpp"

#include <glib.h>

#include <memory>

namespace halvoren::media_client {

namespace {
// Percent-encodes all but unreserved characters: "a+b/c" becomes "a%2Bb%2Fc". Unescaped, an '&' in
// the token would start a new query parameter.
std::string escaped(std::string_view text) {
    std::unique_ptr<char, decltype(&g_free)> out(
        g_uri_escape_string(std::string(text).c_str(), nullptr, FALSE), &g_free);
    return out ? std::string(out.get()) : std::string();
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // An empty string is found at every position, so the loop below would never end.
    if (what.empty()) return;
    // Continues behind the inserted text, so a replacement is not searched again.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}
}  // namespace

std::optional<std::string> signal_address(std::string_view url, std::string_view token,
                                          std::string_view resume_sid) {
    std::string base(url);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.starts_with("https://"))
        base.replace(0, 5, "wss");
    else if (base.starts_with("http://"))
        base.replace(0, 4, "ws");
    if (!base.starts_with("ws://") && !base.starts_with("wss://")) return std::nullopt;
    std::string address = base + "/rtc?access_token=" + escaped(token) +
                          "&auto_subscribe=1&protocol=9&sdk=cpp&version=0.1.0";
    if (!resume_sid.empty()) address += "&reconnect=1&sid=" + escaped(resume_sid);
    return address;
}

std::string scrub(std::string text, std::string_view url, std::string_view token) {
    replace_all(text, token, "[token]");
    // An error may quote the token as the query carries it, which differs from the raw form once a
    // character was escaped.
    replace_all(text, escaped(token), "[token]");
    std::string base(url);
    while (!base.empty() && base.back() == '/') base.pop_back();
    replace_all(text, base, "[server]");
    // The host alone, as network errors name it.
    const auto scheme = base.find("://");
    if (scheme != std::string::npos) {
        std::string host = base.substr(scheme + 3);
        if (const auto slash = host.find('/'); slash != std::string::npos) host.resize(slash);
        replace_all(text, host, "[server]");
        // Connection errors name the host without its port.
        const auto bracket = host.rfind(']');
        // Only a colon after the closing bracket starts a port. "[a::b]:7880" is cut to "[a::b]",
        // while "[a::b]" is left whole.
        const auto colon = host.rfind(':');
        if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
            replace_all(text, host.substr(0, colon), "[server]");
    }
    return text;
}

}  // namespace halvoren::media_client

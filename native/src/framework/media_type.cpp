/*
 * Picks a media type in two steps: the extension of the key is looked up in a fixed table, and the
 * leading bytes are examined when there is no extension or the table does not hold it. The
 * extension wins, so bytes that disagree with a known one are not looked at. Bytes matching no
 * signature give application/octet-stream, so there is an answer for any input.
 */
#include "framework/media_type.hpp"

#include "framework/ascii_case.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace halvoren::framework {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> by_extension{{
    {"html", "text/html"},        {"js", "text/javascript"},     {"mjs", "text/javascript"},
    {"css", "text/css"},          {"json", "application/json"},  {"map", "application/json"},
    {"svg", "image/svg+xml"},     {"png", "image/png"},          {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"webp", "image/webp"},
    {"ico", "image/x-icon"},      {"woff", "font/woff"},         {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},          {"wav", "audio/wav"},          {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},         {"wasm", "application/wasm"},  {"txt", "text/plain"},
    {"pdf", "application/pdf"},
}};

// The size test comes first so that memcmp stays inside the span. With "WEBP" at 8 at least 12
// bytes are needed; shorter or empty input is simply no match.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

std::string sniff(std::span<const std::uint8_t> b) {
    if (starts_with(b, "\x89PNG")) return "image/png";
    if (starts_with(b, "\xFF\xD8\xFF")) return "image/jpeg";
    if (starts_with(b, "GIF8")) return "image/gif";
    // RIFF is a container shared by several formats. Bytes 4 to 7 hold a length, so the format's
    // own tag is read at offset 8.
    if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8)) return "image/webp";
    if (starts_with(b, "RIFF") && starts_with(b, "WAVE", 8)) return "audio/wav";
    if (starts_with(b, "wOF2")) return "font/woff2";
    if (starts_with(b, "wOFF")) return "font/woff";
    if (starts_with(b, "%PDF")) return "application/pdf";
    if (starts_with(b, "<!doctype html") || starts_with(b, "<!DOCTYPE html") || starts_with(b, "<html"))
        return "text/html";
    return "application/octet-stream";
}

}  // namespace

std::string media_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
    auto slash = key.rfind('/');
    auto dot = key.rfind('.');
    // A dot counts only after the last slash: "/v1.2/logo" has no extension, while
    // "/v1.2/logo.PNG" gives "png".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string ext = ascii_lower(key.substr(dot + 1));
        for (auto [e, type] : by_extension)
            if (e == ext) return std::string(type);
    }
    return sniff(bytes);
}

}  // namespace halvoren::framework

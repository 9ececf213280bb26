#pragma once
// Case folding of protocol text (schemes, hosts, extensions, header and pragma names): ASCII only,
// whatever the process's locale.
#include <algorithm>
#include <string>
#include <string_view>

namespace halvoren::framework {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = ascii_lower(c);
    return out;
}

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace halvoren::framework

/*
 * Parses version texts strictly and orders them by semantic-version precedence. parse peels the
 * text from the right: build metadata is checked and dropped, pre-release identifiers are stored
 * as text, and what is left must be three numbers. The comparison relies on what parse has
 * refused, above all numeric identifiers with leading zeros.
 */
#include "shell/updater/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace halvoren::updater {

namespace {
bool is_numeric(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts "0" and "10" but not "01", nor a value too large for 64 bits, which from_chars reports
// as an error.
std::optional<uint64_t> number(std::string_view s) {
    if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Empty parts are kept, so "1..2" yields three parts and the empty one is refused later by number
// or is_identifier. The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}
}  // namespace

std::optional<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    // Build metadata goes first because it may contain a hyphen: in "1.0.0+a-b" the search for a
    // dash would otherwise take "b" for a pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        for (auto id : split(text.substr(plus + 1), '.'))
            if (!is_identifier(id)) return std::nullopt;
        text = text.substr(0, plus);
    }
    SemanticVersion v;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto id : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(id) || (is_numeric(id) && !number(id))) return std::nullopt;
            v.prerelease.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (prerelease.empty() && other.prerelease.empty()) return std::strong_ordering::equal;
    if (prerelease.empty()) return std::strong_ordering::greater;
    if (other.prerelease.empty()) return std::strong_ordering::less;
    for (std::size_t i = 0; i < std::min(prerelease.size(), other.prerelease.size()); ++i) {
        const auto &a = prerelease[i], &b = other.prerelease[i];
        const bool an = is_numeric(a), bn = is_numeric(b);
        if (an && bn) {
            // Comparing lengths first puts "9" below "10", which a plain text comparison would
            // reverse. With equal lengths the text order is the numeric order.
            if (auto c = a.size() <=> b.size(); c != 0) return c;  // no leading zeros: longer is larger
            if (auto c = a <=> b; c != 0) return c;
        } else if (an != bn) {
            // A numeric identifier ranks below one with letters, so 1.0.0-1 comes before
            // 1.0.0-alpha.
            return an ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = a <=> b; c != 0) {
            return c;
        }
    }
    // All shared identifiers are equal here and the longer list wins: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    return prerelease.size() <=> other.prerelease.size();
}

}  // namespace halvoren::updater

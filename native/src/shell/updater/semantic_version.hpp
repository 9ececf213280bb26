#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::updater {

// MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], ordered by semantic-version precedence
// (build metadata does not count).
struct SemanticVersion {
    uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> prerelease;

    static std::optional<SemanticVersion> parse(std::string_view text);
    std::strong_ordering operator<=>(const SemanticVersion& other) const;
    bool operator==(const SemanticVersion& other) const { return (*this <=> other) == 0; }
};

}  // namespace halvoren::updater

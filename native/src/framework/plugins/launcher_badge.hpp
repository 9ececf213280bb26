#pragma once
// The unread count on the program's launcher icon, through the session bus's launcher-entry signal.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace halvoren::framework::plugins {

// nullopt or 0 removes the badge.
std::expected<void, std::string> set_launcher_badge(const std::string& identifier, std::optional<std::int64_t> count);

}  // namespace halvoren::framework::plugins

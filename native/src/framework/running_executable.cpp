/*
 * Finds the path of the running program through /proc/self/exe; a link that cannot be read becomes
 * an error text, not an exception.
 */
#include "framework/running_executable.hpp"

#include <string_view>

namespace halvoren::framework {

std::string without_deleted_suffix(std::string link_text) {
    constexpr std::string_view deleted = " (deleted)";
    // Only the end is cut: "/usr/bin/app (deleted)" shrinks from 22 characters to 12.
    if (link_text.ends_with(deleted)) link_text.resize(link_text.size() - deleted.size());
    return link_text;
}

std::expected<std::filesystem::path, std::string> running_executable() {
    std::error_code ec;
    auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("cannot read /proc/self/exe: " + ec.message());
    return std::filesystem::path(without_deleted_suffix(link.string()));
}

}  // namespace halvoren::framework

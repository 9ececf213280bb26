#pragma once
// Where the running program's file is installed.
#include <expected>
#include <filesystem>
#include <string>

namespace halvoren::framework {

// /proc/self/exe read as a path. Once a package upgrade has replaced or removed the file, the kernel
// appends " (deleted)" to the link; the path answered is the installed one, without it.
std::expected<std::filesystem::path, std::string> running_executable();

// The link text without the suffix the kernel appends for a replaced or removed file.
std::string without_deleted_suffix(std::string link_text);

}  // namespace halvoren::framework

#pragma once
#include <string>
#include <system_error>

namespace halvoren::framework::plugins {

// "failed to read /x: No such file or directory (os error 2)": the page recognises missing files
// by this text.
inline std::string fs_error(const std::string& action, const std::string& path, const std::error_code& ec) {
    return "failed to " + action + " " + path + ": " + ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace halvoren::framework::plugins

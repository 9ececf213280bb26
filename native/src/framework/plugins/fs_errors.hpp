#pragma once
#include <string>
#include <system_error>

namespace halvoren::framework::plugins {

// "failed to read /x: No such file or directory (os error 2)": the page recognises missing files
// by this text. Refusals of our own carry no system number: "failed to read /x: not a regular file".
inline std::string fs_error(const std::string& action, const std::string& path, const std::error_code& ec) {
    std::string text = "failed to " + action + " " + path + ": " + ec.message();
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        text += " (os error " + std::to_string(ec.value()) + ")";
    return text;
}

}  // namespace halvoren::framework::plugins

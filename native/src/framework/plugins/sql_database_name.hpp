#pragma once
// "sqlite:" + name: the file NAME in the configuration directory. A name that carries a path, or
// any other form, is refused so that the page cannot open files elsewhere.
#include <expected>
#include <string>

namespace halvoren::framework::plugins {

std::expected<std::string, std::string> database_file_name(const std::string& connection);

}  // namespace halvoren::framework::plugins

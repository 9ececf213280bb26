/*
 * Turns a connection string such as "sqlite:notes.db" into the bare file name "notes.db", or into
 * an error that repeats the string given.
 */
#include "framework/plugins/sql_database_name.hpp"

namespace halvoren::framework::plugins {

std::expected<std::string, std::string> database_file_name(const std::string& connection) {
    constexpr std::string_view prefix = "sqlite:";
    auto refused = [&] { return std::unexpected("invalid database name: " + connection); };
    if (!connection.starts_with(prefix)) return refused();
    std::string name = connection.substr(prefix.size());
    // The explicit length 6 keeps the NUL in the set; without it the view would end before %, ?
    // and #.
    if (name.empty() || name == "." || name == ".." || name.starts_with(":") ||
        name.find_first_of(std::string_view("/\\\0%?#", 6)) != std::string::npos)
        return refused();
    return name;
}

}  // namespace halvoren::framework::plugins

#pragma once
// A content-security policy as ordered directives, each a name and its sources.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvoren::framework {

struct ContentPolicy {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;

    bool empty() const { return directives.empty(); }
    std::vector<std::string>* find(std::string_view name);
    // Appends a source unless the directive already has it; creates the directive when missing.
    void add_source(std::string_view directive, std::string source);
    // "name src src; name src"
    std::string to_string() const;
};

}  // namespace halvoren::framework

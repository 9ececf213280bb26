#pragma once
// A content-security policy as ordered directives, each a name and its sources.
#include <optional>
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

// The origins through which the page reaches a chat service at base_url: "http://localhost:8080/api"
// gives "http://localhost:8080" and "ws://localhost:8080"; an https address gives https and wss.
// Nothing for an address that is not http(s) with a host.
struct ServiceOrigins {
    std::string http;
    std::string socket;
};
std::optional<ServiceOrigins> service_origins(std::string_view base_url);

}  // namespace halvoren::framework

#pragma once
// Which addresses the URL opener may hand to the system: patterns such as "https://*".
#include <expected>
#include <string>
#include <vector>

namespace halvoren::framework::acl {

class UrlScope {
public:
    explicit UrlScope(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {}

    // Fails with "url not allowed by scope: URL".
    std::expected<void, std::string> check(const std::string& url) const;

private:
    std::vector<std::string> patterns_;
};

}  // namespace halvoren::framework::acl

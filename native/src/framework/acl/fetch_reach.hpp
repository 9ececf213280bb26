#pragma once
// Which addresses the page may fetch, read from its content-security policy (connect-src, else
// default-src): the bridge fetches for the page no further than the page itself could.
#include "framework/content_policy.hpp"

#include <string>
#include <vector>

namespace halvoren::framework::acl {

class FetchReach {
public:
    explicit FetchReach(const ContentPolicy& policy);

    // Only http and https addresses can be admitted.
    bool admits(const std::string& url) const;

private:
    struct Source {
        std::string scheme;  // "https"; empty matches nothing
        std::string host;    // empty: any host of the scheme ("https:"); "*.example.com": its subdomains
        int port = -1;       // -1: the scheme's default; 0: any port
        std::string path;    // "" or "/": any path
    };
    std::vector<Source> sources_;
};

}  // namespace halvoren::framework::acl

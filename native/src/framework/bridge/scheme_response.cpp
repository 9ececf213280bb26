#include "framework/bridge/scheme_response.hpp"

#include "framework/scheme_response.hpp"

namespace halvoren::framework::bridge {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::string& allow_origin) {
    std::vector<Header> headers{{"Cache-Control", "no-store"}};
    if (!allow_origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
    framework::finish_scheme_request(request, status, content_type, std::move(body), headers);
}

void finish_scheme_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                        const std::string& allow_origin) {
    finish_scheme_request(request, status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()), allow_origin);
}

}  // namespace halvoren::framework::bridge

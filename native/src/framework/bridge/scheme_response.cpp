/*
 * Puts the bridge's own response headers on custom-scheme answers and hands them to the framework
 * functions that finish the request. The text form turns its string into bytes and goes through
 * the byte form.
 */
#include "framework/bridge/scheme_response.hpp"

#include "framework/scheme_response.hpp"

namespace halvoren::framework::bridge {

namespace {
// An empty allow_origin leaves the CORS header out, and the engine then keeps the answer from
// scripts of another origin.
std::vector<Header> answer_headers(const std::string& allow_origin) {
    std::vector<Header> headers{{"Cache-Control", "no-store"}};
    if (!allow_origin.empty()) headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
    return headers;
}
}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::string& allow_origin) {
    framework::finish_scheme_request(request, status, content_type, std::move(body), answer_headers(allow_origin));
}

void finish_scheme_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                          GInputStream* body, gint64 size, const std::string& allow_origin) {
    framework::finish_scheme_stream(request, status, content_type, body, size, answer_headers(allow_origin));
}

void finish_scheme_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                        const std::string& allow_origin) {
    // The body is a copy, so the caller's string need not outlive the call.
    finish_scheme_request(request, status, "text/plain; charset=utf-8", Bytes(text.begin(), text.end()), allow_origin);
}

}  // namespace halvoren::framework::bridge

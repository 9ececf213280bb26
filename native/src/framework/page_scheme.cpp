/*
 * Connects a URI scheme of the web view to the asset lookup. A request arrives on the main thread,
 * where its path is copied out; the lookup runs on the task pool, and the result is posted back to
 * the main thread to be finished there. A reference on the request is held across both hops and
 * dropped after the answer has been given.
 */
#include "framework/page_scheme.hpp"

#include "framework/gobject_ptr.hpp"
#include "framework/page_request.hpp"
#include "framework/runtime.hpp"
#include "framework/scheme_response.hpp"

#include <memory>

namespace halvoren::framework {

namespace {

// The table is borrowed and must outlive the registration; the policy is a copy of its own.
struct SchemeState {
    const AssetTable* assets;
    ContentPolicy policy;
};

// Path of "scheme://host/path?query#fragment", still encoded.
std::string_view uri_path(std::string_view uri) {
    auto authority = uri.find("://");
    auto start = authority == std::string_view::npos ? 0 : uri.find('/', authority + 3);
    if (start == std::string_view::npos) return "/";
    auto path = uri.substr(start);
    return path.substr(0, path.find_first_of("?#"));
}

void finish(WebKitURISchemeRequest* request, std::expected<PageAnswer, std::string> answer) {
    if (!answer) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error().c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    std::vector<Header> headers;
    if (answer->content_policy) headers.emplace_back("Content-Security-Policy", *answer->content_policy);
    finish_scheme_request(request, 200, answer->media_type, std::move(answer->body), headers);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<SchemeState*>(data);
    // uri_path returns a view into the request's own string, so the task gets a copy.
    std::string path(uri_path(webkit_uri_scheme_request_get_uri(request)));
    g_object_ref(request);
    asio::post(Runtime::instance().tasks(), [state, request, path = std::move(path)] {
        auto answer = answer_page_request(path, *state->assets, state->policy);
        post_to_main([request, answer = std::move(answer)]() mutable {
            finish(request, std::move(answer));
            g_object_unref(request);
        });
    });
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const char* scheme, const AssetTable& assets,
                          const ContentPolicy& policy) {
    auto* state = new SchemeState{&assets, policy};
    // The context owns the state from here on and deletes it through the callback when it drops
    // the registration.
    webkit_web_context_register_uri_scheme(context, scheme, on_request, state,
                                           [](gpointer p) { delete static_cast<SchemeState*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace halvoren::framework

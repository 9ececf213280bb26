/*
 * Turns a body and its metadata into a WebKit response and finishes the request with it. A body
 * held in memory is wrapped as a GLib stream and passed on to the streaming function, so status,
 * media type and headers are set in one place for both kinds. Local references are dropped on
 * return; WebKit holds its own on what it still reads.
 */
#include "framework/scheme_response.hpp"

#include "framework/gobject_ptr.hpp"

#include <libsoup/soup.h>

namespace halvoren::framework {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           std::vector<std::uint8_t> body, const std::vector<Header>& headers) {
    using Body = std::vector<std::uint8_t>;
    // The bytes are not copied: GBytes points into this vector, which therefore moves to the heap
    // and is deleted by the free function when the last reference goes, possibly long after this
    // call.
    auto* owned = new Body(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<Body*>(p); }, owned));
    auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    finish_scheme_stream(request, status, content_type, stream.get(), size, headers);
}

void finish_scheme_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                          GInputStream* body, gint64 size, const std::vector<Header>& headers) {
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(body, size));
    const char* reason = soup_status_get_phrase(static_cast<guint>(status));
    webkit_uri_scheme_response_set_status(response.get(), status, reason ? reason : "Error");
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // These headers replace the response's own, so the media type goes in them too.
    SoupMessageHeaders* all = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(all, "Content-Type", content_type.c_str());
    // Append keeps duplicates, so two entries with the same name both reach the response.
    for (const auto& [name, value] : headers) soup_message_headers_append(all, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), all);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace halvoren::framework

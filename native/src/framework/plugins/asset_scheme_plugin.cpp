/*
 * Serves local files to one page origin. The main thread checks the asking page and asks the scope
 * about the path; the blocking pool then opens the file and reads its first bytes; the main thread
 * finally hands the open descriptor to the engine as a stream. The request is referenced before
 * the first hop and released after the answer, and the tasks carry copies of the path and origin
 * instead of using the plugin.
 */
#include "framework/plugins/asset_scheme_plugin.hpp"

#include "framework/bridge/page_origin.hpp"
#include "framework/bridge/scheme_response.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/plugins/fs_errors.hpp"
#include "framework/runtime.hpp"

#include <asio/post.hpp>

#include "framework/acl/no_link_walk.hpp"

#include <gio/gunixinputstream.h>
#include <unistd.h>

#include <optional>

namespace halvoren::framework::plugins {

namespace {
constexpr const char* asset_scheme = "asset";

// The absolute path the address names, decoded exactly once.
std::optional<std::string> requested_path(WebKitURISchemeRequest* request) {
    // G_URI_FLAGS_ENCODED_PATH keeps the escapes in place, so the unescape below is the one
    // decoding. Without it a file name that itself contains "%41" would be decoded twice.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (!uri) return std::nullopt;
    std::string encoded = g_uri_get_path(uri);
    g_uri_unref(uri);
    // Just the separator slash goes: "/%2Fhome%2Fa.png" becomes "%2Fhome%2Fa.png" and then
    // "/home/a.png".
    if (encoded.starts_with("/")) encoded.erase(0, 1);
    GCharPtr decoded(g_uri_unescape_string(encoded.c_str(), nullptr));
    // A malformed escape or an encoded NUL makes GLib return null, which the caller answers with
    // 403.
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

std::string media_type(const std::string& path, const bridge::Bytes& head) {
    GCharPtr type(g_content_type_guess(path.c_str(), head.data(), std::min<std::size_t>(head.size(), 4096), nullptr));
    GCharPtr mime(g_content_type_get_mime_type(type.get()));
    return mime ? mime.get() : "application/octet-stream";
}
}  // namespace

void AssetSchemePlugin::register_on(WebKitWebContext* context) {
    // The plugin is passed as a bare pointer with no destroy callback, so it must outlive the
    // context's use of the scheme.
    webkit_web_context_register_uri_scheme(context, asset_scheme, on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
}

void AssetSchemePlugin::on_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<AssetSchemePlugin*>(self)->handle(request);
}

void AssetSchemePlugin::handle(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!page || bridge::origin_of(page) != page_origin_)
        return bridge::finish_scheme_text(request, 403, "local files are served to the embedded page only");
    auto path = requested_path(request);
    auto file = path ? scope_->check(*path) : std::unexpected(std::string("forbidden path"));
    if (!file) return bridge::finish_scheme_text(request, 403, file.error(), page_origin_);

    g_object_ref(request);
    asio::post(Runtime::instance().blocking(), [request, file = *file, origin = page_origin_] {
        // The path was resolved by the scope; a link swapped in since then is not followed, and only a
        // regular file is served. Its bytes stream to the engine as it reads: nothing is held whole.
        auto opened = acl::open_regular_file(file);
        bridge::Bytes head;
        if (opened) {
            head.resize(4096);
            // pread leaves the file offset at 0, so the stream made from this descriptor later
            // still begins with the first byte. A failed read or an empty file leaves head empty,
            // and the type is then guessed from the name.
            ssize_t n = pread(opened->fd.get(), head.data(), head.size(), 0);
            head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
        auto shared = std::make_shared<decltype(opened)>(std::move(opened));
        post_to_main([request, file, origin, shared, head = std::move(head)] {
            auto& opened = *shared;
            if (opened) {
                // release() gives up the descriptor and TRUE makes the stream close it, so it has
                // one owner at a time.
                GObjectPtr<GInputStream> stream(g_unix_input_stream_new(opened->fd.release(), TRUE));
                bridge::finish_scheme_stream(request, 200, media_type(file.string(), head), stream.get(),
                                             static_cast<gint64>(opened->status.st_size), origin);
            } else {
                bridge::finish_scheme_text(request, 404, fs_error("read", file.string(), opened.error()), origin);
            }
            g_object_unref(request);
        });
    });
}

}  // namespace halvoren::framework::plugins

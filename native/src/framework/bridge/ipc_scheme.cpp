/*
 * Serves the page's requests on the bridge's own scheme. handle() ties a request to a tracked page
 * and its key, then routes it by path: pull and answer hand out bytes taken from the page link,
 * while call collects a raw body and dispatches it through the router. A large body needs
 * open_body() once, receive_part() for each part, then a call naming its id. Direct bodies and
 * parts are both read by append_body(), which enforces their size bounds. A dispatched request
 * stays open until its responder is answered.
 */
#include "framework/bridge/ipc_scheme.hpp"

#include "framework/bridge/json_text.hpp"
#include "framework/bridge/main_thread.hpp"
#include "framework/bridge/page_json.hpp"
#include "framework/bridge/page_script.hpp"
#include "framework/bridge/scheme_response.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/heap_return.hpp"

#include <charconv>
#include <optional>
#include <string>

namespace halvoren::framework::bridge {

namespace {
std::optional<std::string> query_value(WebKitURISchemeRequest* request, const char* key) {
    // The query stays encoded here because g_uri_parse_params() decodes after splitting. Decoded
    // first, args=x%26y would become args=x&y and be cut at the &.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (!uri) return std::nullopt;
    std::optional<std::string> out;
    if (const char* query = g_uri_get_query(uri)) {
        if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
            // The table owns the string, so it is copied into out before the table is released.
            if (auto* v = static_cast<const char*>(g_hash_table_lookup(params, key))) out = v;
            g_hash_table_unref(params);
        }
    }
    g_uri_unref(uri);
    return out;
}

// Hands the request's body to put chunk by chunk, after the held bytes, refusing one that would take
// them past limit, or the hold past the bound on bytes held by all calls, without reading the rest.
template <class Put>
std::expected<void, std::string> append_body(WebKitURISchemeRequest* request, std::size_t held, std::size_t limit,
                                             ByteBudget::Hold* hold, const std::string& too_large, Put&& put) {
    // held must not exceed limit, or this would wrap; callers pass either 0 or a limit computed as
    // held plus room. With a limit of 100 and 70 held, an announced length of 40 is refused
    // because room is 30.
    const std::size_t room = limit - held;
    // A body that announces its size is refused before a byte of it is read.
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
            static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > room)
            return std::unexpected(too_large);
    GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    // A request without a body stream counts as an empty body.
    if (!stream) return {};
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        GError* error = nullptr;
        gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, &error);
        if (n < 0) {
            std::string text = error ? error->message : "unknown error";
            g_clear_error(&error);
            return std::unexpected("call refused: the body could not be read: " + text);
        }
        if (n == 0) return {};
        // This repeats the size check on the bytes that really arrive, since a body sent without a
        // content length passes the check above.
        if (held + std::size_t(n) > limit) return std::unexpected(too_large);
        // The share grows before the chunk is stored, so bytes are counted by the time they take
        // up memory. Chunks already granted stay in the hold until its owner drops it.
        if (hold && !hold->grow(std::size_t(n)))
            return std::unexpected("call refused: other calls hold too many bytes; try again when they are answered");
        if (auto stored = put(chunk, std::size_t(n)); !stored) return stored;
        held += std::size_t(n);
    }
}

// Accepts a string only when all of it is a decimal number that fits: "12" gives 12, while "",
// "12x", "-1" and a value past 64 bits give nothing.
std::optional<std::uint64_t> number_in(std::string_view digits) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void finish_json(WebKitURISchemeRequest* request, const nlohmann::json& value, const std::string& origin) {
    std::string text = json_text(value);
    finish_scheme_request(request, 200, "application/json", Bytes(text.begin(), text.end()), origin);
}

// Prefers the Origin header of the request itself and falls back on the page's recorded origin
// when none was sent.
std::string request_origin(WebKitURISchemeRequest* request, const PageLink& page) {
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (const char* origin = soup_message_headers_get_one(headers, "Origin")) return origin;
    return page.origin();
}
}  // namespace

void IpcScheme::register_on(WebKitWebContext* context) {
    // The context keeps a bare pointer to this object and no destroy callback, so the object must
    // outlive any request the context can still deliver.
    webkit_web_context_register_uri_scheme(context, ipc_scheme, on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure, the scheme is not blocked as mixed content on an https page; marked
    // CORS-enabled, it can be requested from pages of another origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, ipc_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ipc_scheme);
}

void IpcScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<IpcScheme*>(self)->handle(request);
}

void IpcScheme::handle(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto page = view ? pages_->page(view) : nullptr;
    if (!page) return finish_scheme_text(request, 403, "the page is not connected to the bridge");
    auto key = query_value(request, "key");
    // The empty test stands by itself so that two empty strings never count as a match. This check
    // comes before routing, so without the right key a request learns nothing about paths, tokens
    // or body ids.
    if (!key || key->empty() || *key != pages_->key(view)) return finish_scheme_text(request, 403, frame_refused);
    std::string origin = request_origin(request, *page);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path == "/pull") {
        Bytes batch = page->take_batch();
        // The size is noted before the batch is moved into the response; afterwards it could no
        // longer be read.
        note_answered_bytes(batch.size());
        return finish_scheme_request(request, 200, "application/octet-stream", std::move(batch), origin);
    }
    if (path.starts_with("/answer/")) {
        // 8 is the length of "/answer/", so "/answer/17" leaves "17". A malformed token and an
        // unknown one both end in the same 404.
        auto token = number_in(std::string_view(path).substr(8));
        auto answer = token ? page->take_answer(*token) : std::nullopt;
        if (!answer) return finish_scheme_text(request, 404, "no answer waits under this token", origin);
        note_answered_bytes(answer->size());
        return finish_scheme_request(request, 200, "application/octet-stream", std::move(*answer), origin);
    }
    if (path == "/call") return handle_call(request, page, origin);
    if (path == "/body") return open_body(request, page, origin);
    if (path.starts_with("/body/")) return receive_part(request, page, origin, number_in(std::string_view(path).substr(6)));
    finish_scheme_text(request, 404, "unknown bridge address " + path, origin);
}

void IpcScheme::handle_call(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page,
                            const std::string& origin) {
    auto name = query_value(request, "cmd");
    if (!name || name->empty()) return finish_scheme_text(request, 400, "call refused: the message names no command", origin);
    nlohmann::json args = nlohmann::json::object();
    if (auto text = query_value(request, "args")) {
        auto parsed = parse_page_json(*text);
        if (!parsed)
            return finish_scheme_text(request, 400, "call refused: the arguments " + page_json_failure(parsed.error()), origin);
        args = std::move(*parsed);
    }
    std::shared_ptr<ByteBudget::Hold> hold;
    Payload body;
    // A body id in the query means the bytes were sent earlier: the file and its share of the
    // budget are taken over together, and any body of this request is not read.
    if (auto parted = query_value(request, "body")) {
        auto whole = parted_.take(page, number_in(*parted).value_or(0));
        if (!whole) return finish_scheme_text(request, 400, whole.error(), origin);
        body = BodyFilePtr(std::move(whole->file));
        hold = std::move(whole->hold);
    } else {
        // The hold exists before reading starts, so each chunk is counted as it arrives. If
        // reading fails, the return below destroys the hold and gives back what it had gathered.
        hold = in_flight_->hold();
        Bytes bytes;
        auto read = append_body(request, 0, body_limit_, hold.get(), body_too_large(body_limit_),
                                [&bytes](const std::uint8_t* data, std::size_t size) -> std::expected<void, std::string> {
                                    bytes.insert(bytes.end(), data, data + size);
                                    return {};
                                });
        if (!read) return finish_scheme_text(request, 413, read.error(), origin);
        body = std::move(bytes);
    }

    // The answer may come long after this method returns, so the request is kept by a reference
    // that the answering step drops at its end.
    g_object_ref(request);
    std::weak_ptr<PageLink> weak = page;
    // The body's share is given back once the call is answered.
    Responder responder([request, weak, origin, hold](Answer answer) {
        // Handlers may answer from another thread, but the WebKit request must be finished on the
        // main one.
        on_main([request, weak, origin, answer = std::move(answer)]() mutable {
            // The waiting call holds its page weakly, so it does not prolong the page's life. If
            // the page is gone or closed by now, the request still has to be finished, so it ends
            // with an error.
            auto page = weak.lock();
            if (!page || page->closed()) {
                GError* gone = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "the page was reloaded");
                webkit_uri_scheme_request_finish_error(request, gone);
                g_error_free(gone);
            } else if (!answer) {
                finish_scheme_text(request, 400, answer.error(), origin);
            } else if (auto* bytes = std::get_if<Bytes>(&*answer)) {
                note_answered_bytes(bytes->size());
                finish_scheme_request(request, 200, "application/octet-stream", std::move(*bytes), origin);
            } else {
                std::string text = json_text(std::get<nlohmann::json>(*answer));
                note_answered_bytes(text.size());
                finish_scheme_request(request, 200, "application/json", Bytes(text.begin(), text.end()), origin);
            }
            g_object_unref(request);
        });
    });
    Call call{std::move(*name), std::move(body), std::move(args),
              Caller{page->window_label(), origin, page}, std::move(responder)};
    router_->dispatch(std::move(call));
}

void IpcScheme::open_body(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page,
                          const std::string& origin) {
    // The announced size is settled before any byte is sent; the answer is the id that the later
    // part requests and the final call must carry.
    auto size = query_value(request, "size");
    auto bytes = size ? number_in(*size) : std::nullopt;
    if (!bytes) return finish_scheme_text(request, 400, "call refused: the body's size is not a number", origin);
    auto id = parted_.open(page, *bytes);
    if (!id) return finish_scheme_text(request, 413, id.error(), origin);
    finish_json(request, *id, origin);
}

void IpcScheme::receive_part(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page,
                             const std::string& origin, std::optional<std::uint64_t> id) {
    std::size_t room = 0;
    // receiving() also sets room, the number of bytes this body may still take.
    BodyFile* file = id ? parted_.receiving(page, *id, room) : nullptr;
    if (!file) return finish_scheme_text(request, 404, "call refused: no body was opened under this id", origin);
    // A page that gives up on a body says so, and its bytes are given back at once.
    if (std::string_view(webkit_uri_scheme_request_get_http_method(request)) == "DELETE") {
        parted_.drop(*id);
        return finish_json(request, nullptr, origin);
    }
    // With 6 bytes stored and room for 4, held is 6 and the limit 10, so a part of 5 bytes is
    // refused. No hold is passed, because a parted body's share comes with it from take().
    auto read = append_body(request, file->size(), file->size() + room, nullptr,
                            "call refused: the body's parts are larger than its size",
                            [file](const std::uint8_t* data, std::size_t size) { return file->append(data, size); });
    // Chunks written before the failure stay in the file, so sending the part again would store
    // them twice. The whole body is dropped instead, and file must not be used after that.
    if (!read) {
        parted_.drop(*id);
        return finish_scheme_text(request, 413, read.error(), origin);
    }
    finish_json(request, nullptr, origin);
}

}  // namespace halvoren::framework::bridge

/*
 * Fetches one http or https address with libcurl and streams the body of a successful answer to
 * the caller's sink, blocking until it ends. The header callback keeps the reason phrase, and the
 * body callback checks the status before the first byte is passed on. Either callback reaches the
 * current hop's Transfer through its user pointer, where a refusal is left for http_transfer to
 * return. When the request has an address check, the loop follows redirects itself and checks each
 * address before connecting.
 */
#include "framework/http/http_transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace halvoren::framework::http {

namespace {
struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// HTTP/2 and later send no reason phrase, so failures take their wording from here; a code not
// listed gives an empty text.
std::string_view canonical_reason(long code) {
    switch (code) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

// What the callbacks and the loop share during one hop. It is built anew for each hop, so no
// reason, stop or length carries over.
struct Transfer {
    CURL* curl;
    const BodySink* sink;
    std::string reason;                    // of the last status line
    std::optional<TransferFailure> stop;  // set when we end the transfer ourselves
    curl_off_t length = -2;                // -2: not read yet, -1: unknown
    bool redirect_body = false;            // the body of a redirect we follow ourselves
};

TransferFailure status_failure(long code, std::string reason) {
    if (reason.empty()) reason = canonical_reason(code);
    return {TransferFailure::Kind::status, code, std::move(reason), {}};
}

// Runs for each header line, status lines included. After an interim answer or a redirect followed
// by libcurl, the later status line overwrites the earlier reason.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found\r\n": the reason is what follows the code.
        auto first = line.find(' ');
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // "HTTP/2 404 " leaves an empty reason here, which status_failure then replaces with "Not
        // Found".
        std::string_view reason = second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
        t->reason = reason;
    }
    return size * count;
}

// Returning anything but the chunk's size makes libcurl abort the transfer, so a refusal is first
// recorded in stop.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->length == -2) {
        // First chunk: an error page never reaches the sink.
        long code = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
        // The length stays at -2 here, so later chunks of the redirect's body come through this
        // test again and are dropped as well.
        if (t->redirect_body && code >= 300 && code < 400) return n;
        if (code < 200 || code > 299) {
            t->stop = status_failure(code, t->reason);
            return CURL_WRITEFUNC_ERROR;
        }
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t->length);
    }
    // The sink sees 0 both for an unknown length (-1) and for an announced length of zero.
    const std::uint64_t announced = t->length > 0 ? static_cast<std::uint64_t>(t->length) : 0;
    if (auto refused = (*t->sink)(std::span<const char>(data, n), announced)) {
        t->stop = TransferFailure{TransferFailure::Kind::sink, 0, {}, std::move(*refused)};
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

// A line break inside a name or value would begin another header line in the request.
bool splits_request(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }
}  // namespace

std::expected<void, TransferFailure> http_transfer(const TransferRequest& request, const BodySink& sink) {
    // A static is initialised once even when several threads arrive together. A failed start is
    // remembered too, and later calls then report a transport failure.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, CurlEasyDeleter> curl(ready ? curl_easy_init() : nullptr);
    if (!curl)
        return std::unexpected(
            TransferFailure{TransferFailure::Kind::transport, 0, {}, "the HTTP library could not be initialised"});

    std::unique_ptr<curl_slist, CurlListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || name.find(':') != std::string::npos || splits_request(name) || splits_request(value)) continue;
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }

    // With a check on each address, redirects are followed here, one checked hop at a time.
    const bool checked = static_cast<bool>(request.admits);
    // Taken before the first hop, so the time limit covers the whole chain of redirects rather
    // than each hop.
    const auto started = std::chrono::steady_clock::now();
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        if (checked && !request.admits(url))
            return std::unexpected(TransferFailure{TransferFailure::Kind::transport, 0, {},
                                                   "the address is outside what the page may fetch: " + url});
        // The handle is reused across hops, while transfer and error live for one pass, so the
        // options pointing at them must be set again each time.
        Transfer transfer{curl.get(), &sink, {}, {}, -2, checked && request.follow_redirects};
        CURL* c = curl.get();
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // With an address check libcurl must not follow by itself, or a redirect target would be
        // contacted before admits saw it.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.follow_redirects && !checked ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        // Keeps libcurl from using signals for its timeouts, which does not work well in a program
        // with several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
        // With a limit above zero, a transfer that stays slower than it for 60 seconds is ended,
        // so a stalled server cannot hold the call even when no time limit is set.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.slowest_bytes_per_second);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
        if (request.time_limit.count() > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            // With a limit of 30000 ms and 12000 ms spent, this hop gets 18000 ms. The floor of 1
            // matters because libcurl reads 0 as no timeout at all.
            const auto left = std::max<std::chrono::milliseconds::rep>(1, (request.time_limit - spent).count());
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
        }
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
        if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
#ifdef HALVOREN_TEST_BUILD
        // End-to-end tests serve releases over TLS with a certificate authority of their own.
        if (const char* ca_file = std::getenv("HALVOREN_TEST_CA_FILE")) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file);
#endif

        const CURLcode result = curl_easy_perform(c);
        // Looked at before result: an abort from on_body also makes libcurl report a write error,
        // which would hide the real cause.
        if (transfer.stop) return std::unexpected(std::move(*transfer.stop));
        if (result != CURLE_OK)
            return std::unexpected(TransferFailure{TransferFailure::Kind::transport, 0, {},
                                                   *error ? std::string(error) : std::string(curl_easy_strerror(result))});
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        char* next = nullptr;
        // libcurl gives the target as an absolute address, even for a relative Location. A 3xx
        // answer without one, such as 304, falls through and becomes a status failure.
        if (transfer.redirect_body && code >= 300 && code < 400 &&
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next) {
            // Hops count from 0, so ten redirects are followed and the eleventh fails, the same
            // bound as CURLOPT_MAXREDIRS above.
            if (hop >= 10)
                return std::unexpected(TransferFailure{TransferFailure::Kind::transport, 0, {}, "too many redirects"});
            // The text belongs to the curl handle, so it is copied before the handle is used
            // again.
            url = next;
            continue;
        }
        // An answer without a body never passed through on_body.
        if (code < 200 || code > 299) return std::unexpected(status_failure(code, transfer.reason));
        return {};
    }
}

}  // namespace halvoren::framework::http

#include "shell/updater/http_download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

namespace halvoren::updater {

namespace {
constexpr const char* kUserAgent = "Halvoren/1.1.14 (updater)";

struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool ensure_curl() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool iequals(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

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

struct Transfer {
    const HttpRequest* request;
    CURL* curl;
    std::vector<uint8_t> body;
    std::string reason;          // from the last status line
    std::string failure;         // set when we stop the transfer ourselves
    curl_off_t length = -2;      // -2: not read yet, -1: unknown
};

std::string status_failure(long code, const std::string& reason) {
    std::string status = std::to_string(code);
    const std::string_view text = reason.empty() ? canonical_reason(code) : std::string_view(reason);
    if (!text.empty()) status += " " + std::string(text);
    return "Download request failed with status: `" + status + "`";
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found\r\n": the reason is what follows the code.
        auto first = line.find(' ');
        auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        std::string_view reason = second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
        t->reason = reason;
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->length == -2) {
        long code = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
        if (code < 200 || code > 299) {
            t->failure = status_failure(code, t->reason);
            return CURL_WRITEFUNC_ERROR;
        }
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &t->length);
        if (t->length > 0 && static_cast<uint64_t>(t->length) > t->request->max_bytes) {
            t->failure = "the download of " + std::to_string(t->length) + " bytes exceeds the limit of " +
                         std::to_string(t->request->max_bytes) + " bytes";
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (t->body.size() + n > t->request->max_bytes) {
        t->failure = "the download exceeds the limit of " + std::to_string(t->request->max_bytes) + " bytes";
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.insert(t->body.end(), data, data + n);
    if (t->request->on_chunk) t->request->on_chunk(n, t->length > 0 ? static_cast<uint64_t>(t->length) : 0);
    if (t->length > 0 && t->request->on_progress)
        t->request->on_progress(static_cast<double>(t->body.size()) / static_cast<double>(t->length));
    return n;
}
}  // namespace

std::expected<std::vector<uint8_t>, std::string> http_get(const HttpRequest& request) {
    if (!ensure_curl()) return std::unexpected(std::string("the HTTP library could not be initialised"));
    std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("the HTTP library could not be initialised"));

    curl_slist* raw_headers = nullptr;
    bool has_accept = false;
    for (const auto& [name, value] : request.headers) {
        has_accept = has_accept || iequals(name, "accept");
        raw_headers = curl_slist_append(raw_headers, (name + ": " + value).c_str());
    }
    if (!has_accept && !request.default_accept.empty())
        raw_headers = curl_slist_append(raw_headers, ("Accept: " + request.default_accept).c_str());
    std::unique_ptr<curl_slist, CurlListDeleter> headers(raw_headers);

    Transfer transfer{&request, curl.get(), {}, {}, {}};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Packages come only from the release host: a redirect elsewhere is not followed.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // No overall time limit (packages are large), but a stalled transfer gives up.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    char curl_error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, curl_error);

    const CURLcode result = curl_easy_perform(c);
    if (!transfer.failure.empty()) return std::unexpected(transfer.failure);
    if (result != CURLE_OK)
        return std::unexpected("download of " + request.url + " failed: " +
                               (curl_error[0] ? std::string(curl_error) : std::string(curl_easy_strerror(result))));
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code > 299) return std::unexpected(status_failure(code, transfer.reason));
    return std::move(transfer.body);
}

}  // namespace halvoren::updater

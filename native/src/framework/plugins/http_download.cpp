#include "framework/plugins/http_download.hpp"

#include "framework/plugins/fs_errors.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace halvoren::framework::plugins {

namespace {
struct Transfer {
    std::FILE* out = nullptr;
    std::uint64_t written = 0;
    std::uint64_t total = 0;
    const DownloadProgress* progress = nullptr;
    std::chrono::steady_clock::time_point last_report{};
    bool write_failed = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (std::fwrite(data, 1, n, t->out) != n) {
        t->write_failed = true;
        return 0;
    }
    t->written += n;
    // Reports are spaced out; the last one always goes when the transfer ends.
    auto now = std::chrono::steady_clock::now();
    if (*t->progress && now - t->last_report >= std::chrono::milliseconds(50)) {
        t->last_report = now;
        (*t->progress)(t->written, t->total);
    }
    return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (total > 0) t->total = static_cast<std::uint64_t>(total);
    return 0;
}

struct CurlCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
}  // namespace

std::expected<void, std::string> http_download(const DownloadRequest& request, const DownloadProgress& progress) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return std::unexpected(std::string("download failed: the HTTP library did not start"));
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("download failed: the HTTP library did not start"));

    std::FILE* out = std::fopen(request.file.c_str(), "wb");
    if (!out) return std::unexpected(fs_error("create", request.file.string(), std::error_code(errno, std::generic_category())));
    Transfer transfer{out, 0, 0, &progress};

    std::unique_ptr<curl_slist, ListCleanup> headers;
    for (const auto& [name, value] : request.headers) {
        if (name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) continue;
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).c_str()));
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    CURLcode rc = curl_easy_perform(c);
    bool closed = std::fclose(out) == 0;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.write_failed || !closed) return std::unexpected(fs_error("write", request.file.string(), std::error_code(errno, std::generic_category())));
    if (rc != CURLE_OK) return std::unexpected("download failed: " + std::string(*error ? error : curl_easy_strerror(rc)));
    if (status >= 400) return std::unexpected("download failed: HTTP status " + std::to_string(status));
    if (progress) progress(transfer.written, transfer.total ? transfer.total : transfer.written);
    return {};
}

}  // namespace halvoren::framework::plugins

#pragma once
// One HTTP(S) download into a file, reporting progress. Blocking: run it on the blocking pool.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace halvoren::framework::plugins {

struct DownloadRequest {
    std::string url;
    std::filesystem::path file;  // resolved by the file scope: no link on the way
    std::map<std::string, std::string> headers;
    std::function<bool(const std::string& url)> admits;  // each address fetched, redirects included
    std::chrono::milliseconds time_limit{0};             // the whole transfer; zero: none
    long slowest_bytes_per_second = 1;                   // slower for a minute: stalled
    std::function<bool()> cancelled;                      // asked before each chunk is written
};

// Bytes written so far and the announced total (0 when unknown).
using DownloadProgress = std::function<void(std::uint64_t bytes, std::uint64_t total)>;

// Fails with a text that carries the HTTP status ("HTTP status 404") or the transfer's error. The body
// goes to a temporary file beside the target, renamed over it on success and removed on failure, so a
// failed download neither leaves an empty file nor touches one that was there.
std::expected<void, std::string> http_download(const DownloadRequest& request, const DownloadProgress& progress);

}  // namespace halvoren::framework::plugins

#pragma once
// One HTTP(S) download into a file, reporting progress. Blocking: run it on the blocking pool.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace halvoren::framework::plugins {

struct DownloadRequest {
    std::string url;
    std::filesystem::path file;
    std::map<std::string, std::string> headers;
};

// Bytes written so far and the announced total (0 when unknown).
using DownloadProgress = std::function<void(std::uint64_t bytes, std::uint64_t total)>;

// Fails with a text that carries the HTTP status ("HTTP status 404") or the transfer's error.
std::expected<void, std::string> http_download(const DownloadRequest& request, const DownloadProgress& progress);

}  // namespace halvoren::framework::plugins

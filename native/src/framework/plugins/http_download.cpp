#include "framework/plugins/http_download.hpp"

#include "framework/http/http_transfer.hpp"
#include "framework/plugins/fs_errors.hpp"

#include <chrono>
#include <cstdio>

namespace halvoren::framework::plugins {

std::expected<void, std::string> http_download(const DownloadRequest& request, const DownloadProgress& progress) {
    std::FILE* out = std::fopen(request.file.c_str(), "wb");
    if (!out) return std::unexpected(fs_error("create", request.file.string(), std::error_code(errno, std::generic_category())));

    std::uint64_t written = 0;
    std::uint64_t total = 0;
    int write_error = 0;
    std::chrono::steady_clock::time_point last_report{};
    const auto write = [&](std::span<const char> chunk, std::uint64_t length) -> std::optional<std::string> {
        if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
            write_error = errno;
            return fs_error("write", request.file.string(), std::error_code(errno, std::generic_category()));
        }
        written += chunk.size();
        total = length;
        // Reports are spaced out; the last one always goes when the transfer ends.
        const auto now = std::chrono::steady_clock::now();
        if (progress && now - last_report >= std::chrono::milliseconds(50)) {
            last_report = now;
            progress(written, total);
        }
        return std::nullopt;
    };
    http::TransferRequest transfer{request.url, {request.headers.begin(), request.headers.end()}, true, {}};
    const auto done = http::http_transfer(transfer, write);
    const bool closed = std::fclose(out) == 0;

    if (!done) {
        const auto& failure = done.error();
        switch (failure.kind) {
        case http::TransferFailure::Kind::sink: return std::unexpected(failure.text);
        case http::TransferFailure::Kind::status:
            return std::unexpected("download failed: HTTP status " + std::to_string(failure.status));
        case http::TransferFailure::Kind::transport: return std::unexpected("download failed: " + failure.text);
        }
    }
    if (!closed && !write_error)
        return std::unexpected(fs_error("write", request.file.string(), std::error_code(errno, std::generic_category())));
    if (progress) progress(written, total ? total : written);
    return {};
}

}  // namespace halvoren::framework::plugins

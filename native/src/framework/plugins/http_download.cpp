/*
 * Fetches an address into a partial file beside the target and renames it to the target's name
 * once it is complete. The transfer hands each chunk to the write callback, which checks for a
 * cancel, stores the bytes and reports progress now and then. Closing, checking the result and
 * renaming must follow in that order, and a return before the rename leaves the partial file to
 * its destructor, which deletes it.
 */
#include "framework/plugins/http_download.hpp"

#include "framework/acl/no_link_walk.hpp"
#include "framework/bridge/page_script.hpp"
#include "framework/http/http_transfer.hpp"
#include "framework/plugins/fs_errors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace halvoren::framework::plugins {

namespace {
using acl::last_error;

// The partial file beside the target; removed unless kept.
struct PartialFile {
    // Borrowed from the parent opened in http_download. That one is declared before the partial
    // file and so destroyed after it, which keeps the descriptor open for the unlinkat below.
    int directory;
    std::string name;
    std::FILE* out = nullptr;
    bool kept = false;
    ~PartialFile() {
        if (out) std::fclose(out);
        if (!kept) unlinkat(directory, name.c_str(), 0);
    }
};
}  // namespace

std::expected<void, std::string> http_download(const DownloadRequest& request, const DownloadProgress& progress) {
    const std::string target = request.file.string();
    auto parent = acl::open_parent_without_links(request.file);
    if (!parent) return std::unexpected(fs_error("create", target, parent.error()));
    const int dir = parent->directory.get();
    // For a target a.zip the name starts with .a.zip.part- and ends in a piece of a new key, so
    // two downloads to one target do not write into the same file.
    PartialFile partial{dir, "." + parent->name + ".part-" + bridge::new_bridge_key().substr(0, 12)};
    int fd = openat(dir, partial.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(fs_error("create", target, last_error()));
    partial.out = fdopen(fd, "wb");
    if (!partial.out) {
        ::close(fd);
        return std::unexpected(fs_error("create", target, last_error()));
    }

    std::uint64_t written = 0;
    std::uint64_t total = 0;
    std::chrono::steady_clock::time_point last_report{};
    const auto write = [&](std::span<const char> chunk, std::uint64_t length) -> std::optional<std::string> {
        // The flag is looked at once per chunk, so a cancel takes effect when the next data
        // arrives.
        if (request.cancelled && request.cancelled()) return std::string("download cancelled");
        if (std::fwrite(chunk.data(), 1, chunk.size(), partial.out) != chunk.size())
            return fs_error("write", target, last_error());
        written += chunk.size();
        total = length;
        // Reports are spaced out; the last one always goes when the transfer ends.
        const auto now = std::chrono::steady_clock::now();
        // After a report at 0 ms, a chunk at 20 ms is stored without one and a chunk at 60 ms
        // reports again.
        if (progress && now - last_report >= std::chrono::milliseconds(50)) {
            last_report = now;
            progress(written, total);
        }
        return std::nullopt;
    };
    http::TransferRequest transfer{request.url,         {request.headers.begin(), request.headers.end()},
                                   true,                {},
                                   request.admits,      request.time_limit,
                                   request.slowest_bytes_per_second};
    const auto done = http::http_transfer(transfer, write);
    // Closing writes out what is still buffered, so a full disk may show only here. The error is
    // taken at once, before another call can change it.
    const bool closed = std::fclose(partial.out) == 0;
    const auto close_error = last_error();
    // Keeps the destructor from closing the file a second time.
    partial.out = nullptr;

    if (!done) {
        const auto& failure = done.error();
        switch (failure.kind) {
        // The write callback's own text, such as "download cancelled", goes out without a prefix.
        case http::TransferFailure::Kind::sink: return std::unexpected(failure.text);
        case http::TransferFailure::Kind::status:
            return std::unexpected("download failed: HTTP status " + std::to_string(failure.status));
        case http::TransferFailure::Kind::transport: return std::unexpected("download failed: " + failure.text);
        }
    }
    if (!closed) return std::unexpected(fs_error("write", target, close_error));
    // Both names lie in one directory, so the rename replaces an existing target in one step and
    // readers see the old file or the new one.
    if (renameat(dir, partial.name.c_str(), dir, parent->name.c_str()) != 0)
        return std::unexpected(fs_error("write", target, last_error()));
    partial.kept = true;
    // Without an announced length the total is 0 and the bytes written stand in for it: 5000 bytes
    // end as 5000 of 5000.
    if (progress) progress(written, total ? total : written);
    return {};
}

}  // namespace halvoren::framework::plugins

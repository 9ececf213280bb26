/*
 * Fetches one body into memory while holding it to a size limit. http_get fills in the transfer
 * request, and its receive callback checks, stores and reports each chunk. Failures from the
 * transfer are then turned into one error text according to their kind.
 */
#include "shell/updater/http_download.hpp"

#include "framework/ascii_case.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace halvoren::updater {

namespace {
constexpr const char* kUserAgent = "Halvoren/" HALVOREN_VERSION " (updater)";
}  // namespace

std::expected<std::vector<uint8_t>, std::string> http_get(const HttpRequest& request) {
    framework::http::TransferRequest transfer{request.url, request.headers, false, kUserAgent};
    const bool has_accept =
        std::ranges::any_of(request.headers, [](const auto& header) { return framework::equal_ignoring_ascii_case(header.first, "accept"); });
    // The caller's own Accept wins in whatever letter case it is written; an empty default adds no
    // header.
    if (!has_accept && !request.default_accept.empty()) transfer.headers.emplace_back("Accept", request.default_accept);
    // Packages come only from the release host: a redirect elsewhere is not followed (follow_redirects off).

    std::vector<uint8_t> body;
    const auto receive = [&](std::span<const char> chunk, std::uint64_t length) -> std::optional<std::string> {
        // An announced length over the limit is refused before anything is stored: with a limit of
        // 100, an announced 250 fails on the first chunk.
        if (body.empty() && length > request.max_bytes)
            return "the download of " + std::to_string(length) + " bytes exceeds the limit of " +
                   std::to_string(request.max_bytes) + " bytes";
        // Needed as well because length may be 0 for unknown. With a limit of 100 and 90 bytes
        // held, a chunk of 20 is refused, while one of 10 still fits.
        if (body.size() + chunk.size() > request.max_bytes)
            return "the download exceeds the limit of " + std::to_string(request.max_bytes) + " bytes";
        body.insert(body.end(), chunk.begin(), chunk.end());
        if (request.on_chunk) request.on_chunk(chunk.size(), length);
        if (length > 0 && request.on_progress)
            request.on_progress(static_cast<double>(body.size()) / static_cast<double>(length));
        return std::nullopt;
    };
    const auto done = framework::http::http_transfer(transfer, receive);
    if (done) return body;
    const auto& failure = done.error();
    switch (failure.kind) {
    case framework::http::TransferFailure::Kind::status: {
        std::string status = std::to_string(failure.status);
        // Gives "404 Not Found" with a reason and plain "404" without one.
        if (!failure.reason.empty()) status += " " + failure.reason;
        return std::unexpected("Download request failed with status: `" + status + "`");
    }
    case framework::http::TransferFailure::Kind::transport:
        return std::unexpected("download of " + request.url + " failed: " + failure.text);
    case framework::http::TransferFailure::Kind::sink: break;
    }
    return std::unexpected(failure.text);
}

}  // namespace halvoren::updater

#pragma once
// One HTTP GET into memory (libcurl), with progress per received chunk.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "framework/http/http_transfer.hpp"

namespace halvoren::updater {

using Headers = framework::http::Headers;

// Fraction of the body received so far, 0 to 1.
using OnProgress = std::function<void(double)>;
// Every chunk of the body as it arrives: its length and the announced length (0 when unknown).
using OnChunk = std::function<void(std::size_t chunk_length, std::uint64_t content_length)>;

struct HttpRequest {
    std::string url;
    Headers headers;                // "Accept" is added when missing
    std::string default_accept;
    std::size_t max_bytes = 0;      // a longer body (or announced length) fails the request
    OnProgress on_progress;         // called only when the length is known and above 0
    OnChunk on_chunk;
};

// Blocking. Fails with "Download request failed with status: `CODE REASON`" for an
// answer outside 2xx, and with the transfer's error otherwise.
std::expected<std::vector<uint8_t>, std::string> http_get(const HttpRequest& request);

}  // namespace halvoren::updater

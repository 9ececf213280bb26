#pragma once
// One blocking HTTP(S) GET over libcurl, handing the body of a 2xx answer to a sink chunk by chunk.
// Callers shape their own failure texts from the status or the transport's error.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace halvoren::framework::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A chunk of the body and the announced length (0 when unknown). A returned text stops the
// transfer and becomes its failure.
using BodySink = std::function<std::optional<std::string>(std::span<const char> chunk, std::uint64_t content_length)>;

struct TransferRequest {
    std::string url;
    Headers headers;  // a header whose name or value could split the request is dropped
    bool follow_redirects = false;
    std::string user_agent;
    // When set, every address is checked before it is fetched, each redirect's included.
    std::function<bool(const std::string& url)> admits;
    // The whole transfer, redirects included, ends by then (zero: no overall limit).
    std::chrono::milliseconds time_limit{0};
    // A transfer slower than this for a minute is given up as stalled.
    long slowest_bytes_per_second = 1;
};

struct TransferFailure {
    enum class Kind { status, transport, sink };
    Kind kind;
    long status = 0;     // kind::status: the answer's code
    std::string reason;  // kind::status: its reason phrase, or the usual one when the server sent none
    std::string text;    // kind::transport and kind::sink: what went wrong
};

std::expected<void, TransferFailure> http_transfer(const TransferRequest& request, const BodySink& sink);

}  // namespace halvoren::framework::http

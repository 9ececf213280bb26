#pragma once
// The page's call message as text: {"cmd": NAME, "key": KEY, "args": VALUE}. Parsed once here; a message that
// is too large, not JSON or without a command name is refused with a text the page sees.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace halvoren::framework::bridge {

struct CallEnvelope {
    std::string name;
    nlohmann::json args;
    std::string key;  // empty when the message carries none
};

constexpr std::size_t default_message_limit = 16u << 20;

std::expected<CallEnvelope, std::string> parse_call_envelope(std::string_view text,
                                                             std::size_t limit = default_message_limit);

// The reply the page's transport unwraps: {"ok": value}, {"err": text} or {"bytes": token}.
std::string reply_ok(const nlohmann::json& value);
std::string reply_error(const std::string& text);
std::string reply_bytes(std::uint64_t token);

}  // namespace halvoren::framework::bridge

#pragma once
// What travels over the bridge: a JSON value or raw bytes, and an answer that is one of them or a
// failure text that rejects the page's promise.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace halvoren::framework::bridge {

using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, Bytes>;
using Answer = std::expected<Payload, std::string>;

inline bool is_bytes(const Payload& p) { return std::holds_alternative<Bytes>(p); }

}  // namespace halvoren::framework::bridge

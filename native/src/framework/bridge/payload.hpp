#pragma once
// What travels over the bridge: a JSON value, raw bytes, or (a large call body only) raw bytes kept in
// a file; and an answer that is a JSON value or raw bytes, or a failure text that rejects the page's promise.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace halvoren::framework::bridge {

class BodyFile;
using Bytes = std::vector<std::uint8_t>;
using BodyFilePtr = std::shared_ptr<const BodyFile>;
using Payload = std::variant<nlohmann::json, Bytes, BodyFilePtr>;
using Answer = std::expected<Payload, std::string>;

inline bool is_bytes(const Payload& p) { return !std::holds_alternative<nlohmann::json>(p); }

}  // namespace halvoren::framework::bridge

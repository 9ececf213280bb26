#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace halvoren::framework::bridge {

// Serialises without throwing: bytes that are not UTF-8 (file names, system texts) become U+FFFD.
inline std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace halvoren::framework::bridge

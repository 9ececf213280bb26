/*
 * Supplies the lookups, error texts and type decoders behind ArgReader. A reader finds the key in
 * the call's JSON, passes the value to the decoder for the wanted type, and wraps a decoder's
 * complaint with the key and command name. Decoders are strict: they convert nothing between JSON
 * types, so the string "1" is not accepted as a number.
 */
#include "framework/bridge/arg_reader.hpp"

#include <limits>

namespace halvoren::framework::bridge {

const nlohmann::json* ArgReader::find(std::string_view key) const {
    const nlohmann::json& args = call_.arguments();
    // Arguments that are not an object count as having no keys, so a required key is reported as
    // missing. The returned pointer refers into the call's own JSON and lives no longer than that.
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::string ArgReader::missing(std::string_view key) const {
    if (is_bytes(call_.body))
        return "command " + call_.name + " was sent raw bytes where its argument " + std::string(key) + " was expected";
    return "command " + call_.name + " missing required key " + std::string(key);
}

std::string ArgReader::invalid(std::string_view key, const std::string& why) const {
    return "invalid args `" + std::string(key) + "` for command `" + call_.name + "`: " + why;
}

std::string describe(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "boolean `" + v.dump() + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
        // dump adds the quotes and escapes itself, so strings get no backticks. Arrays and objects
        // are named by kind only, which keeps their contents out of the message.
        case nlohmann::json::value_t::string: return "string " + v.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

namespace {
std::string wrong_type(const nlohmann::json& v, const char* expected) {
    return "invalid type: " + describe(v) + ", expected " + expected;
}

// Accepts only integers within U. For u32, 4294967296 gives "invalid value: integer `4294967296`,
// expected u32" and -1 fails likewise, while 2.0 is a floating point value and gives "invalid
// type" instead.
template <class U>
std::expected<U, std::string> unsigned_integer(const nlohmann::json& v, const char* name) {
    // Values built in code hold non-negative integers as signed; parsed ones as unsigned.
    if (v.is_number_integer() && (v.is_number_unsigned() || v.get<std::int64_t>() >= 0)) {
        // Read at full 64-bit width first, so the range check happens before the narrowing cast
        // could drop high bits.
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<U>::max()) return std::unexpected("invalid value: " + describe(v) + ", expected " + name);
        return static_cast<U>(n);
    }
    if (v.is_number_integer()) return std::unexpected("invalid value: " + describe(v) + ", expected " + name);
    return std::unexpected(wrong_type(v, name));
}
}  // namespace

std::expected<std::string, std::string> ArgDecoder<std::string>::decode(const nlohmann::json& v, const Call&) {
    if (!v.is_string()) return std::unexpected(wrong_type(v, "a string"));
    return v.get<std::string>();
}

std::expected<bool, std::string> ArgDecoder<bool>::decode(const nlohmann::json& v, const Call&) {
    if (!v.is_boolean()) return std::unexpected(wrong_type(v, "a boolean"));
    return v.get<bool>();
}

std::expected<std::uint32_t, std::string> ArgDecoder<std::uint32_t>::decode(const nlohmann::json& v, const Call&) {
    return unsigned_integer<std::uint32_t>(v, "u32");
}

std::expected<std::uint64_t, std::string> ArgDecoder<std::uint64_t>::decode(const nlohmann::json& v, const Call&) {
    return unsigned_integer<std::uint64_t>(v, "u64");
}

std::expected<Channel, std::string> ArgDecoder<Channel>::decode(const nlohmann::json& v, const Call& call) {
    constexpr const char* key = "__channel__";
    // The marker must be the object's sole key; an object with further keys is not taken for a
    // channel.
    auto id = v.is_object() && v.size() == 1 && v.contains(key) ? unsigned_integer<std::uint32_t>(v[key], "u32")
                                                                 : std::expected<std::uint32_t, std::string>(std::unexpected(""));
    // Every failure, id 0 included, ends in this one message, so the inner error texts are never
    // shown.
    if (!id || *id == 0) return std::unexpected(wrong_type(v, "a channel made by the page"));
    // The channel is bound to the page that made the call, since the argument carries just a
    // number.
    return Channel(call.caller.page, *id);
}

}  // namespace halvoren::framework::bridge

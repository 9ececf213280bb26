#pragma once
// Decodes a command's arguments, once and in one place, with the texts the page sees on a bad call:
// "command NAME missing required key KEY" and "invalid args `KEY` for command `NAME`: ...".
#include "framework/bridge/call.hpp"
#include "framework/bridge/channel.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace halvoren::framework::bridge {

template <class T>
struct ArgDecoder;  // static std::expected<T, std::string> decode(const nlohmann::json&, const Call&)

class ArgReader {
public:
    explicit ArgReader(const Call& call) : call_(call) {}

    template <class T>
    std::expected<T, std::string> required(std::string_view key) const {
        const nlohmann::json* value = find(key);
        if (!value) return std::unexpected(missing(key));
        return wrap<T>(key, ArgDecoder<T>::decode(*value, call_));
    }

    // Absent and null both read as "not given".
    template <class T>
    std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
        const nlohmann::json* value = find(key);
        if (!value || value->is_null()) return std::optional<T>{};
        auto decoded = wrap<T>(key, ArgDecoder<T>::decode(*value, call_));
        if (!decoded) return std::unexpected(decoded.error());
        return std::optional<T>(std::move(*decoded));
    }

private:
    const nlohmann::json* find(std::string_view key) const;
    std::string missing(std::string_view key) const;
    std::string invalid(std::string_view key, const std::string& why) const;

    template <class T>
    std::expected<T, std::string> wrap(std::string_view key, std::expected<T, std::string> r) const {
        if (!r) return std::unexpected(invalid(key, r.error()));
        return r;
    }

    const Call& call_;
};

// How a JSON value is named in a decoder message, e.g. "integer `-1`" or "string \"x\"".
std::string describe(const nlohmann::json& value);

template <>
struct ArgDecoder<std::string> {
    static std::expected<std::string, std::string> decode(const nlohmann::json& v, const Call&);
};
template <>
struct ArgDecoder<bool> {
    static std::expected<bool, std::string> decode(const nlohmann::json& v, const Call&);
};
template <>
struct ArgDecoder<std::uint32_t> {
    static std::expected<std::uint32_t, std::string> decode(const nlohmann::json& v, const Call&);
};
template <>
struct ArgDecoder<std::uint64_t> {
    static std::expected<std::uint64_t, std::string> decode(const nlohmann::json& v, const Call&);
};
template <>
struct ArgDecoder<nlohmann::json> {
    static std::expected<nlohmann::json, std::string> decode(const nlohmann::json& v, const Call&) { return v; }
};
template <>
struct ArgDecoder<Channel> {
    static std::expected<Channel, std::string> decode(const nlohmann::json& v, const Call&);
};

}  // namespace halvoren::framework::bridge

/*
 * Turns message text into a command envelope and builds the reply texts. The size is checked
 * before parsing, so an oversized message costs no parse, and failures come back as text instead
 * of exceptions.
 */
#include "framework/bridge/call_envelope.hpp"

#include "framework/bridge/json_text.hpp"
#include "framework/bridge/page_json.hpp"

namespace halvoren::framework::bridge {

std::expected<CallEnvelope, std::string> parse_call_envelope(std::string_view text, std::size_t limit) {
    if (text.size() > limit)
        return std::unexpected("call refused: the message is " + std::to_string(text.size()) +
                               " bytes, above the limit of " + std::to_string(limit));
    auto parsed = parse_page_json(text);
    if (!parsed) return std::unexpected("call refused: the message " + page_json_failure(parsed.error()));
    // The order matters: indexing a non-object with a string key throws, and indexing a missing
    // key would insert a null.
    if (!parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string())
        return std::unexpected(std::string("call refused: the message names no command"));
    CallEnvelope out{(*parsed)["cmd"].get<std::string>(), nlohmann::json::object(), {}};
    // A missing args becomes {}, but one that is present is taken as it is, even null or an array.
    if (auto it = parsed->find("args"); it != parsed->end()) out.args = std::move(*it);
    // A key that is not a string is treated like a missing one.
    if (auto it = parsed->find("key"); it != parsed->end() && it->is_string()) out.key = it->get<std::string>();
    return out;
}

std::string reply_ok(const nlohmann::json& value) { return json_text(nlohmann::json{{"ok", value}}); }
std::string reply_error(const std::string& text) { return json_text(nlohmann::json{{"err", text}}); }
std::string reply_bytes(std::uint64_t token) { return json_text(nlohmann::json{{"bytes", token}}); }

}  // namespace halvoren::framework::bridge

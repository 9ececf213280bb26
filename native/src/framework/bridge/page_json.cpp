/*
 * Scans page text for nesting before parsing it, so text past the bound never becomes a value and
 * reports TooDeep even when it is also malformed.
 */
#include "framework/bridge/page_json.hpp"

namespace halvoren::framework::bridge {

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // Skips the escaped character, so a \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 2, "[[]]" peaks at 2 and passes, while "[[[" reaches 3 and stops
            // here.
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::expected<nlohmann::json, PageJsonError> parse_page_json(std::string_view text) {
    if (nests_deeper_than(text, max_json_depth)) return std::unexpected(PageJsonError::TooDeep);
    // Exceptions are off: bad text gives a discarded value.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(PageJsonError::Invalid);
    return parsed;
}

std::string page_json_failure(PageJsonError error) {
    if (error == PageJsonError::TooDeep) return "nests deeper than " + std::to_string(max_json_depth) + " levels";
    return "is not valid JSON";
}

}  // namespace halvoren::framework::bridge

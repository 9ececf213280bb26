#pragma once
// JSON that comes from the page is parsed here, with a bound on nesting: serialising and comparing
// values recurses, so nothing nested deeper than the bound may ever exist in the program.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace halvoren::framework::bridge {

inline constexpr std::size_t max_json_depth = 256;

// True when arrays and objects in the text nest deeper than max_depth. Brackets inside strings do
// not count; the text need not be valid JSON.
bool nests_deeper_than(std::string_view text, std::size_t max_depth);

enum class PageJsonError { Invalid, TooDeep };

std::expected<nlohmann::json, PageJsonError> parse_page_json(std::string_view text);

// "nests deeper than 256 levels" or "is not valid JSON", to follow the name of what failed to parse.
std::string page_json_failure(PageJsonError error);

}  // namespace halvoren::framework::bridge

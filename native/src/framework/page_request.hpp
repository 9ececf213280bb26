#pragma once
// Answers a request of the page's own scheme from the asset table (no disk is ever read).
#include "framework/asset_table.hpp"
#include "framework/content_policy.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::framework {

inline constexpr std::string_view script_nonce_placeholder = "__SCRIPT_NONCE__";
inline constexpr std::string_view style_nonce_placeholder = "__STYLE_NONCE__";

struct PageAnswer {
    std::string key;  // the entry that answered
    std::vector<std::uint8_t> body;
    std::string media_type;
    std::optional<std::string> content_policy;  // HTML answers only
};

// path: the request URI's path, still percent-encoded. Any thread.
std::expected<PageAnswer, std::string> answer_page_request(std::string_view path, const AssetTable& assets,
                                                           const ContentPolicy& policy);

// Percent-decodes; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode(std::string_view in);

}  // namespace halvoren::framework

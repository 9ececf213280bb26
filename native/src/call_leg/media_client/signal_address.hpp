#pragma once
// The signalling address of a room, and error texts kept free of it: the address carries the
// access token in its query.
#include <optional>
#include <string>
#include <string_view>

namespace halvoren::media_client {

// {url}/rtc with the token and the join options in the query; http(s) becomes ws(s). None for
// an address of another scheme. `resume_sid` set asks the server to resume that participant.
std::optional<std::string> signal_address(std::string_view url, std::string_view token,
                                          std::string_view resume_sid = {});

// `text` with every occurrence of the server address, the token and the full signalling
// address replaced, so that it can reach the page.
std::string scrub(std::string text, std::string_view url, std::string_view token);

}  // namespace halvoren::media_client

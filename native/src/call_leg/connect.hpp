#pragma once
// The command call_connect: join the call's room for the open leg, publish the microphone,
// start the room-event task, and tell the page "connected".
#include <asio.hpp>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

inline constexpr std::string_view no_leg_for_connect = "no microphone opened for this call";
inline constexpr std::string_view no_media_client = "no media-server client in this build";

// Answers success, "no microphone opened for this call", or the room's error text. A leg that
// was closed or replaced meanwhile makes it answer success without "connected". Joining again
// on a leg that has a room closes the earlier room and stops its task.
// `token` is handed to the media client only; it is never logged or kept.
asio::awaitable<std::expected<void, std::string>> call_connect(AppHandle app, std::string url,
                                                               std::string token,
                                                               std::shared_ptr<FramesSink> frames);

}  // namespace halvoren::call_leg

#pragma once
// The command call_set_camera, and the camera's publication in the room: at once when the leg
// has its room, else by the camera step that call_connect runs once "connected".
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

inline constexpr std::string_view camera_track_name = "camera";
inline constexpr std::string_view no_video_engine = "no media engine for video in this build";

// Answers success, a camera failure code, the engine's or runtime's failure text, or the
// room's error text of the publish (turning on) or unpublish (turning off).
asio::awaitable<std::expected<void, std::string>> call_set_camera(AppHandle app, bool enabled,
                                                                  std::shared_ptr<FramesSink> frames);

// Publishes the leg's camera when it is still that leg's and not published yet. A failed
// publish turns the camera off.
asio::awaitable<std::expected<void, std::string>> publish_camera(AppHandle app, std::shared_ptr<Room> room,
                                                                 std::uint64_t leg_id);

// Run by call_connect after "connected": publishes a camera turned on before the room existed.
asio::awaitable<std::expected<void, std::string>> camera_step(AppHandle app, std::shared_ptr<Room> room,
                                                              std::uint64_t leg_id);

}  // namespace halvoren::call_leg

#pragma once
// The command call_set_screen_share, its background stop, and the yield rule between sharers:
// a local share gives way to a remote one unless it is younger than 2 s and its identity sorts
// first.
#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "call_leg/call_leg.hpp"
#include "call_leg/room_event_handler.hpp"

namespace halvoren::call_leg {

inline constexpr std::string_view screen_track_name = "screen";
inline constexpr std::chrono::seconds yield_window{2};

// Answers success, "screen-cancelled", "screen-failed" (also before the room is connected), or the room's error text of the publish
// (turning on) or unpublish (turning off).
asio::awaitable<std::expected<void, std::string>> call_set_screen_share(AppHandle app, bool enabled,
                                                                        std::shared_ptr<FramesSink> frames);

// Takes the leg's share out, stops it and unpublishes it. With a token, only the share of that
// capture is stopped; a later share is left alone.
asio::awaitable<std::expected<void, std::string>> stop_screen(AppHandle app, std::uint64_t leg_id,
                                                              std::optional<std::uint64_t> token = std::nullopt);

// The same, in a detached task that queues on the screen gate; its outcome is dropped.
void stop_screen_later(AppHandle app, std::uint64_t leg_id, std::optional<std::uint64_t> token = std::nullopt);

// The token of the local share that gives way to `remote_identity`'s, if it does; while a start
// runs, the remote share is remembered for its end instead.
std::optional<std::uint64_t> yields_to(const AppHandle& app, std::uint64_t leg_id, std::string_view remote_identity);

// Byte order over the shorter length; on a tie the shorter sorts first.
bool identity_before(std::string_view a, std::string_view b);

// Run by the room-event task: a remote screen share may stop the local one.
class ScreenYieldHandler final : public RoomEventHandler {
public:
    void handle(const RoomEvent& event, RoomTaskContext& context) override;
};

}  // namespace halvoren::call_leg

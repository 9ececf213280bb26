#pragma once
// One subscribed remote video track to the page: its frames, thinned to the profile's interval,
// become JPEG tiles on the frames channel. At most one encode in flight; frames that arrive
// meanwhile replace each other in the stream, so a slow encoder never builds a queue.
#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "call_leg/page_sink.hpp"
#include "call_leg/room.hpp"
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Ends when the track's frames end; abortable at its waits. An abort while an encode runs lets
// the encode finish on the blocking pool and sends nothing more.
asio::awaitable<void> forward_video(std::string key, std::shared_ptr<RemoteTrack> track, const TileProfile& profile,
                                    std::shared_ptr<FramesSink> frames,
                                    MonotonicClock now = [] { return std::chrono::steady_clock::now(); });

}  // namespace halvoren::call_leg

/*
 * Runs one loop per remote track: take a frame, drop it if it comes too soon, encode it on the
 * blocking pool, send the tile. It waits for each encode before asking for another frame.
 */
#include "call_leg/forward_video.hpp"

#include <optional>
#include <vector>

#include "call_leg/jpeg_encode.hpp"
#include "framework/runtime.hpp"

namespace halvoren::call_leg {

namespace {
bool aborted(const asio::cancellation_state& state) { return state.cancelled() != asio::cancellation_type::none; }
}  // namespace

// `profile` is held by reference, also by the encode job, so it must outlive both. A key that
// yields no tile prefix ends the task at once.
asio::awaitable<void> forward_video(std::string key, std::shared_ptr<RemoteTrack> track, const TileProfile& profile,
                                    std::shared_ptr<FramesSink> frames, MonotonicClock now) {
    const auto prefix = tile_frame(key);
    if (!prefix) co_return;
    auto stream = track->open_frames(co_await asio::this_coro::executor);
    if (!stream) co_return;
    std::optional<std::chrono::steady_clock::time_point> last;
    for (;;) {
        std::optional<RemoteVideoFrame> frame = co_await stream->next();
        if (!frame) co_return;
        const auto accepted_at = now();
        // With an interval of 100 ms, frames at 0, 33, 66, 99 and 132 ms pass at 0 and 132.
        if (last && accepted_at - *last < profile.interval) continue;
        last = accepted_at;
        // The rotation is not applied: the picture goes out as the buffer holds it.
        auto job = [prefix = *prefix, buffer = std::move(frame->buffer), &profile]() mutable {
            auto tile = encode_jpeg(*buffer, std::move(prefix), profile.max_size, profile.quality);
            buffer.reset();
            return tile;
        };
        frame.reset();
        std::optional<std::vector<std::uint8_t>> tile;
        try {
            tile = co_await framework::Runtime::instance().run_blocking(job);
        } catch (...) {
            // A failed encode costs one tile and the loop goes on.
            continue;
        }
        if (aborted(co_await asio::this_coro::cancellation_state)) co_return;
        if (tile && frames) frames->send(std::move(*tile));
    }
}

}  // namespace halvoren::call_leg

/*
 * Turns the leg's screen share on and off and settles which share stays when a remote participant
 * publishes one too. A start opens the capture, waits for a picture size, publishes the track and
 * only then stores the share in the leg. Toggles and background stops first acquire the screen
 * gate. The leg can change during any wait, so later steps find it again by its id, and a share is
 * told from its successors by its token.
 */
#include "call_leg/screen_command.hpp"

#include <cstdio>

#include "call_leg/participant_view.hpp"
#include "call_leg/tile_frame.hpp"
#include "call_leg/screen/screen_frames.hpp"
#include "call_leg/task_handle.hpp"

namespace halvoren::call_leg {

namespace {

using Result = std::expected<void, std::string>;
using Clock = std::chrono::steady_clock;

constexpr VideoPublishOptions screen_publish{TrackSource::screen_share, false, VideoEncoding{5'000'000, 15.0}};

struct ScreenLook {
    std::uint64_t leg_id;
    std::shared_ptr<Room> room;
    bool sharing;
};

// How long a new share waits for its first picture, so the track is announced with the size it sends.
constexpr std::chrono::milliseconds first_picture_wait{2000};
constexpr std::chrono::milliseconds first_picture_poll{10};

asio::awaitable<std::optional<Size>> first_picture_size(const screen::ScreenFrames& frames) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // At most 200 waits of 10 ms. The steps are counted, not the clock, so the whole wait can run
    // slightly over 2000 ms. The return after the loop catches a picture that came during the last
    // step.
    for (auto waited = std::chrono::milliseconds{0}; waited < first_picture_wait; waited += first_picture_poll) {
        if (auto size = frames.sent_size()) co_return size;
        timer.expires_after(first_picture_poll);
        co_await timer.async_wait(asio::use_awaitable);
    }
    co_return frames.sent_size();
}

// A snapshot of the leg, or none without one. The shared room pointer stays valid across the
// caller's waits even if the leg is gone by then.
std::optional<ScreenLook> look(CallLeg& state) {
    return state.with_slot([](Slot& slot) -> std::optional<ScreenLook> {
        if (!slot.leg) return std::nullopt;
        return ScreenLook{slot.leg->id, slot.leg->room, slot.leg->screen.has_value()};
    });
}

asio::awaitable<std::expected<Screen, std::string>> start_screen(const AppHandle& app, std::uint64_t leg_id,
                                                                 std::shared_ptr<Room> room,
                                                                 std::shared_ptr<FramesSink> frames,
                                                                 std::shared_ptr<screen::PickAbandon> abandon) {
    const auto& services = app.state->services();
    if (!services.video || !services.screen) co_return std::unexpected(std::string(screen::screen_failed));
    auto video = services.video->make(std::string(screen_track_name), screen_capture_max, true);
    if (!video) co_return std::unexpected(std::string(screen::screen_failed));

    // Taken before the capture opens, because the end callback has to carry it.
    const std::uint64_t token = app.state->next_screen_token();
    auto frames_state = std::make_shared<screen::ScreenFrames>(std::move(video->source), std::move(frames));
    screen::OnFrame on_frame = [frames_state](std::span<const std::uint8_t> rgba, std::uint32_t width,
                                              std::uint32_t height, std::int32_t stride) {
        frames_state->on_frame(rgba, width, height, stride);
    };
    // The stream may end before the share is stored in the leg. The stop then waits for the gate
    // that the start still holds, and so finds the share by its token afterwards.
    screen::OnEnd on_end = [app, leg_id, token] { stop_screen_later(app, leg_id, token); };
    auto capture = co_await services.screen->open(std::move(on_frame), std::move(on_end), std::move(abandon));
    if (!capture) co_return std::unexpected(std::move(capture.error()));

    VideoPublishOptions options = screen_publish;
    // A screen that shows nothing new for a while may send no first picture; then the largest is announced.
    options.size = (co_await first_picture_size(*frames_state)).value_or(screen_capture_max);
    auto published = co_await room->publish_video(video->track, options);
    if (!published) {
        std::fprintf(stderr, "halvoren: screen publish failed: %s\n", published.error().text.c_str());
        capture->reset();
        co_return std::unexpected(std::move(published.error().text));
    }
    // The start time is read after publishing, so time spent in the picker or waiting for a
    // picture doesn't use up the yield window.
    co_return Screen(std::move(*capture), std::move(*published), Clock::now(), token);
}

asio::awaitable<Result> turn_on(const AppHandle& app, const ScreenLook& seen, std::shared_ptr<FramesSink> frames) {
    CallLeg& state = *app.state;
    auto abandon = std::make_shared<screen::PickAbandon>();
    store(state, seen.leg_id, [&](Leg& leg) {
        // From here until the flag is cleared, yields_to only notes a remote share in
        // pending_yield. A note left from an earlier start is dropped so it can't end this one.
        leg.screen_starting = true;
        leg.pending_yield.reset();
        leg.screen_pick = abandon;
    });
    // A leg closed before the pick even began needs no dialog.
    if (!state.with_slot([&](Slot& slot) { return slot.leg && slot.leg->id == seen.leg_id; })) abandon->fire();

    auto started = co_await start_screen(app, seen.leg_id, seen.room, std::move(frames), abandon);
    Result reply = started ? Result{} : Result(std::unexpected(started.error()));
    std::optional<std::uint64_t> token;
    // Copied out along with the reply, since the lambda below takes `started` over.
    if (started) token = started->token;

    std::optional<PendingYield> pending;
    store(state, seen.leg_id, [&, started = std::move(started)](Leg& leg) mutable {
        leg.screen_starting = false;
        leg.screen_pick.reset();
        pending = std::exchange(leg.pending_yield, std::nullopt);
        if (started) {
            leg.screen.reset();
            leg.screen.emplace(std::move(*started));
        }
        emit_participants(*app.emitter, leg);
    });

    // Settles a remote share that appeared during the start. With local "bob", a recent one from
    // "alice" ends ours and one from "carol" doesn't; one noted longer ago than the window leaves
    // ours running. The stop is queued because the caller still holds the gate, so the reply is a
    // success either way.
    if (reply && pending && Clock::now() - pending->at < yield_window) {
        const auto local = seen.room->local_participant()->identity();
        if (identity_before(pending->identity, local)) stop_screen_later(app, seen.leg_id, token);
    }
    co_return reply;
}

}  // namespace

// Of two different identities exactly one comes first, so two clients applying this rule agree on
// whose share stays.
bool identity_before(std::string_view a, std::string_view b) {
    // string_view compares bytes as unsigned chars and ranks a prefix first.
    return a < b;
}

asio::awaitable<std::expected<void, std::string>> call_set_screen_share(AppHandle app, bool enabled,
                                                                        std::shared_ptr<FramesSink> frames) {
    // Held until the coroutine ends, picker included. The leg is looked at only after this wait,
    // so a second toggle sees what the first one left behind.
    const auto permit = co_await app.state->screen_gate.acquire();
    const auto seen = look(*app.state);
    if (!seen || seen->sharing == enabled) co_return Result{};
    if (!enabled) co_return co_await stop_screen(app, seen->leg_id);
    // Not connected yet: nothing to publish into, and no picker is shown. The page hears why
    // instead of a success that shares nothing.
    if (!seen->room) co_return std::unexpected(std::string(screen::screen_failed));
    co_return co_await turn_on(app, *seen, std::move(frames));
}

// Doesn't acquire the gate itself; the callers here already hold it. Without a token it stops
// whichever share is running; with token 7 it leaves a share with token 8 alone.
asio::awaitable<std::expected<void, std::string>> stop_screen(AppHandle app, std::uint64_t leg_id,
                                                              std::optional<std::uint64_t> token) {
    std::shared_ptr<LocalTrackPublication> publication;
    std::shared_ptr<Room> room;
    store(*app.state, leg_id, [&](Leg& leg) {
        if (leg.screen && (!token || leg.screen->token == *token)) {
            // Moving from an optional leaves it engaged, so without the reset after it the leg
            // would still count as sharing.
            std::optional<Screen> taken = std::move(leg.screen);
            leg.screen.reset();
            taken->capture.reset();
            if (leg.room) {
                publication = taken->publication;
                room = leg.room;
            }
        }
        emit_participants(*app.emitter, leg);
    });
    // No matching share, or no room to withdraw it from, counts as success. If unpublishing fails
    // below, the leg has already let go of the share and its capture.
    if (!publication) co_return Result{};
    auto removed = co_await room->unpublish(publication->sid());
    if (!removed) co_return std::unexpected(std::move(removed.error().text));
    co_return Result{};
}

void stop_screen_later(AppHandle app, std::uint64_t leg_id, std::optional<std::uint64_t> token) {
    // Read in its own statement, before the lambda's capture moves `app` away.
    const auto ex = app.state->executor();
    start_detached(ex, [app = std::move(app), leg_id, token]() -> asio::awaitable<void> {
        const auto permit = co_await app.state->screen_gate.acquire();
        (void)co_await stop_screen(app, leg_id, token);
    });
}

// Returns the token of the local share that must stop for the remote one, or none when nothing has
// to stop now.
std::optional<std::uint64_t> yields_to(const AppHandle& app, std::uint64_t leg_id, std::string_view remote_identity) {
    return app.state->with_slot([&](Slot& slot) -> std::optional<std::uint64_t> {
        if (!slot.leg || slot.leg->id != leg_id) return std::nullopt;
        Leg& leg = *slot.leg;
        if (leg.screen_starting) {
            leg.pending_yield = PendingYield{std::string(remote_identity), Clock::now()};
            return std::nullopt;
        }
        if (!leg.screen || !leg.room) return std::nullopt;
        // A share that has run for the whole window gives way to any newcomer. A younger one stays
        // only if its identity comes first: local "alice" keeps sharing against "bob", while local
        // "bob" stops for "alice".
        const bool gives_way = Clock::now() - leg.screen->started >= yield_window ||
                               !identity_before(leg.room->local_participant()->identity(), remote_identity);
        if (!gives_way) return std::nullopt;
        return leg.screen->token;
    });
}

// Reacts only to a remote screen-share track being published. The stop runs detached, so handling
// the event doesn't wait for the gate or for unpublishing.
void ScreenYieldHandler::handle(const RoomEvent& event, RoomTaskContext& context) {
    const auto* published = std::get_if<room_event::TrackPublished>(&event);
    if (!published || published->publication->source() != TrackSource::screen_share) return;
    // The stop names the share that was judged: a newer share started meanwhile stays.
    if (auto token = yields_to(context.app, context.leg_id, published->participant->identity()))
        stop_screen_later(context.app, context.leg_id, token);
}

}  // namespace halvoren::call_leg

/*
 * Turns the leg's camera on and off and keeps its publication in step with the room. Both entry
 * points that start from outside, the command and the connect step, hold the `camera_gate` permit
 * for their whole run. State is read and changed in short callbacks on the slot, while the slow
 * waits happen between them. The leg can therefore change during a wait, so each later callback
 * names the leg by id.
 */
#include "call_leg/camera_command.hpp"

#include "call_leg/participant_view.hpp"
#include "call_leg/tile_frame.hpp"

namespace halvoren::call_leg {

namespace {

struct CameraLook {
    std::uint64_t leg_id;
    bool has_camera;
};

// Copies out the two values needed, so that nothing refers to the leg once the slot is released.
std::optional<CameraLook> look(CallLeg& state) {
    return state.with_slot([](Slot& slot) -> std::optional<CameraLook> {
        if (!slot.leg) return std::nullopt;
        return CameraLook{slot.leg->id, slot.leg->camera.has_value()};
    });
}

using Result = std::expected<void, std::string>;

asio::awaitable<Result> turn_on(const AppHandle& app, std::uint64_t leg_id, std::shared_ptr<FramesSink> frames) {
    CallLeg& state = *app.state;
    // Participants are sent before the device opens, so the page can show the camera as starting
    // during the wait.
    store(state, leg_id, [&](Leg& leg) {
        leg.camera_starting = true;
        emit_participants(*app.emitter, leg);
    });

    // Starts as the error for a missing engine, so if either service is absent this is the answer
    // without a further branch.
    std::expected<camera::CameraCapture, std::string> opened = std::unexpected(std::string(no_video_engine));
    std::shared_ptr<LocalVideoTrack> track;
    const auto& services = state.services();
    if (services.video && services.camera) {
        auto video = services.video->make(std::string(camera_track_name), camera_capture_max, false);
        if (video) {
            track = video->track;
            opened = co_await services.camera->open_camera(std::move(video->source), std::move(frames));
        } else {
            opened = std::unexpected(video.error());
        }
    }
    // A track without an open camera has nothing to show, so it is released before the leg is
    // touched.
    if (!opened) track.reset();

    std::optional<std::string> failure;
    std::shared_ptr<Room> room;
    // If the leg has gone meanwhile, the callback does not run: its captures release the new
    // camera, and `failure` and `room` stay empty, so the answer is success.
    store(state, leg_id, [&, opened = std::move(opened), track = std::move(track)](Leg& leg) mutable {
        leg.camera_starting = false;
        if (opened) {
            leg.camera.reset();
            leg.camera.emplace(std::move(*opened), std::move(track));
            room = leg.room;
        } else {
            failure = opened.error();
        }
        emit_participants(*app.emitter, leg);
    });
    if (failure) co_return std::unexpected(std::move(*failure));
    // Without a room the camera stays open and unpublished until `camera_step` publishes it.
    if (!room) co_return Result{};
    co_return co_await publish_camera(app, std::move(room), leg_id);
}

asio::awaitable<Result> turn_off(const AppHandle& app, std::uint64_t leg_id) {
    std::shared_ptr<LocalTrackPublication> publication;
    std::shared_ptr<Room> room;
    store(*app.state, leg_id, [&](Leg& leg) {
        std::optional<Camera> taken = std::move(leg.camera);
        // A moved-from optional still holds a value, so without this reset the leg would go on
        // reporting a camera.
        leg.camera.reset();
        if (taken && taken->publication && leg.room) {
            publication = taken->publication;
            room = leg.room;
        }
        // Releases the camera before the participants are sent; `publication` was copied out
        // because the unpublish has to wait outside this callback.
        taken.reset();
        emit_participants(*app.emitter, leg);
    });
    if (!publication) co_return Result{};
    auto removed = co_await room->unpublish(publication->sid());
    if (!removed) co_return std::unexpected(std::move(removed.error().text));
    co_return Result{};
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> call_set_camera(AppHandle app, bool enabled,
                                                                  std::shared_ptr<FramesSink> frames) {
    const auto permit = co_await app.state->camera_gate.acquire();
    const auto seen = look(*app.state);
    // No leg, or a camera already in the wanted state, is a success with nothing done; turning on
    // twice opens the device once.
    if (!seen || seen->has_camera == enabled) co_return Result{};
    if (enabled) co_return co_await turn_on(app, seen->leg_id, std::move(frames));
    co_return co_await turn_off(app, seen->leg_id);
}

// Takes no permit itself, because both callers already hold one.
asio::awaitable<std::expected<void, std::string>> publish_camera(AppHandle app, std::shared_ptr<Room> room,
                                                                 std::uint64_t leg_id) {
    auto track = app.state->with_slot([&](Slot& slot) -> std::shared_ptr<LocalVideoTrack> {
        // An existing publication also ends it here, so `camera_step` does not publish a second
        // time what `turn_on` has already published.
        if (!slot.leg || slot.leg->id != leg_id || !slot.leg->camera || slot.leg->camera->publication) return nullptr;
        return slot.leg->camera->track;
    });
    if (!track) co_return Result{};
    auto published = co_await room->publish_video(std::move(track), VideoPublishOptions{TrackSource::camera, true, {}});
    if (published) {
        store(*app.state, leg_id, [publication = std::move(*published)](Leg& leg) mutable {
            if (leg.camera) leg.camera->publication = std::move(publication);
        });
        co_return Result{};
    }
    store(*app.state, leg_id, [&](Leg& leg) {
        leg.camera.reset();
        emit_participants(*app.emitter, leg);
    });
    co_return std::unexpected(std::move(published.error().text));
}

asio::awaitable<std::expected<void, std::string>> camera_step(AppHandle app, std::shared_ptr<Room> room,
                                                              std::uint64_t leg_id) {
    // Waits for a running `turn_on` or `turn_off`, so the check in `publish_camera` sees its
    // finished result. A camera still opening while the room connects is thus picked up
    // afterwards.
    const auto permit = co_await app.state->camera_gate.acquire();
    co_return co_await publish_camera(std::move(app), std::move(room), leg_id);
}

}  // namespace halvoren::call_leg

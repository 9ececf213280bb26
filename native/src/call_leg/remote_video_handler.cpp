/*
 * Turns room events into quality requests and forwarder tasks. A join or leave asks again for the
 * quality of the remote cameras, a subscribed video track gets a task that forwards its frames,
 * and an unsubscribe removes that task. The handler keeps no state: the tasks sit in the context's
 * forwarders.
 */
#include "call_leg/remote_video_handler.hpp"

#include "call_leg/call_leg.hpp"
#include "call_leg/forward_video.hpp"
#include "call_leg/forwarders.hpp"

namespace halvoren::call_leg {

namespace {

// The layer hangs on the head count, so a join or leave can change it for cameras already running,
// not just the newcomer's.
void apply_camera_layer(const Room& room) {
    const VideoQuality quality = camera_layer(room);
    for (const auto& participant : room.remote_participants())
        for (const auto& publication : participant->publications())
            if (publication->source() == TrackSource::camera) publication->set_video_quality(quality);
}

void start_forwarder(const room_event::TrackSubscribed& subscribed, RoomTaskContext& context) {
    if (!subscribed.track || subscribed.track->kind() != TrackKind::video) return;
    // Identity "ann" yields "ann" for a camera and "ann#screen" for a screen, which keeps the two
    // apart.
    std::string key = subscribed.participant->identity();
    const TileProfile* profile = &remote_camera_profile;
    if (subscribed.publication->source() == TrackSource::screen_share) {
        subscribed.publication->set_video_quality(VideoQuality::high);
        key += "#screen";
        profile = &remote_screen_share_profile;
    } else {
        // A video of no stated source counts as a camera.
        subscribed.publication->set_video_quality(camera_layer(*context.room));
    }
    auto task = spawn_task(context.app.state->executor(),
                           [key = std::move(key), track = subscribed.track, profile, frames = context.frames] {
                               return forward_video(key, track, *profile, frames);
                           });
    // Filed under the sid, by which handle() removes it on unsubscribe.
    context.forwarders.put(subscribed.publication->sid(), std::move(task));
}

}  // namespace

// The local participant is not counted: a call of two has size 1 and gets high, a third person
// makes it 2 and medium.
VideoQuality camera_layer(const Room& room) {
    return room.remote_participants().size() < 2 ? VideoQuality::high : VideoQuality::medium;
}

void RemoteVideoHandler::handle(const RoomEvent& event, RoomTaskContext& context) {
    if (std::holds_alternative<room_event::ParticipantJoined>(event) ||
        std::holds_alternative<room_event::ParticipantLeft>(event)) {
        apply_camera_layer(*context.room);
    } else if (const auto* subscribed = std::get_if<room_event::TrackSubscribed>(&event)) {
        start_forwarder(*subscribed, context);
    } else if (const auto* unsubscribed = std::get_if<room_event::TrackUnsubscribed>(&event)) {
        context.forwarders.remove(unsubscribed->publication->sid());
    }
}

}  // namespace halvoren::call_leg

// Publishing the leg's own tracks into the room, unpublishing them, and their mute state.
#include "call_leg/media_client/room_session.hpp"

#include <api/rtp_transceiver_interface.h>

#include "call_leg/media_client/local_audio_track.hpp"
#include "call_leg/media_client/local_video.hpp"
#include "framework/await_callback.hpp"

namespace halvoren::media_client {

using call_leg::RoomError;
using framework::await_callback;

namespace {

// Handed to the caller once the server has confirmed a track. It holds the room weakly, so a kept
// publication does not keep the room alive.
class LocalPublication final : public call_leg::LocalTrackPublication {
public:
    LocalPublication(std::weak_ptr<RoomSession> room, std::string sid, std::shared_ptr<void> track,
                     std::function<void(bool)> mute_track)
        : room_(std::move(room)), sid_(std::move(sid)), track_(std::move(track)), mute_track_(std::move(mute_track)) {}
    std::string sid() const override { return sid_; }
    void set_muted(bool muted) override {
        // The track itself is muted first and the server told second. When the room is gone, the
        // local mute still takes effect.
        if (mute_track_) mute_track_(muted);
        if (auto room = room_.lock()) room->send_mute(sid_, muted);
    }

private:
    std::weak_ptr<RoomSession> room_;
    std::string sid_;
    std::shared_ptr<void> track_;  // the published track lives as long as its publication
    std::function<void(bool)> mute_track_;
};

signal::TrackSource signal_source(call_leg::TrackSource source) {
    switch (source) {
        case call_leg::TrackSource::camera: return signal::CAMERA;
        case call_leg::TrackSource::microphone: return signal::MICROPHONE;
        case call_leg::TrackSource::screen_share: return signal::SCREEN_SHARE;
        case call_leg::TrackSource::screen_share_audio: return signal::SCREEN_SHARE_AUDIO;
        case call_leg::TrackSource::unknown: break;
    }
    // Reached for unknown and for a value outside the enum.
    return signal::UNKNOWN;
}

// Three layers for the camera, smallest first, as the media server names them.
struct Layer {
    const char* rid;
    double scale_down;
    signal::VideoQuality quality;
};
// One table feeds both the encodings given to the engine and the layers announced to the server,
// so rid, scale and quality stay in step. At 1280x720 the layers are 320x180, 640x360 and
// 1280x720.
constexpr Layer simulcast_layers[] = {{"q", 4.0, signal::LOW}, {"h", 2.0, signal::MEDIUM}, {"f", 1.0, signal::HIGH}};
// These sizes are announced when the caller gives none; they don't set what is captured.
constexpr std::uint32_t camera_width = 1280;
constexpr std::uint32_t camera_height = 720;
constexpr std::uint32_t screen_width = 2560;
constexpr std::uint32_t screen_height = 1440;

}  // namespace

// Runs on the loop once the sender has been added. The request waits in pending_publishes_ under
// its cid until on_track_published, the timeout or disconnect takes it out. All three run on the
// loop and remove the entry, so done is called once.
void RoomSession::start_publish(signal::SignalRequest request, PendingPublish pending) {
    const std::string cid = request.add_track().cid();
    std::weak_ptr<RoomSession> weak = weak_from_this();
    pending.timeout = loop_->post_after(static_cast<unsigned>(timings_.publish_timeout.count()), [weak, cid] {
        auto room = weak.lock();
        if (!room) return false;
        auto found = room->pending_publishes_.find(cid);
        // No entry means that the publish has already been settled.
        if (found == room->pending_publishes_.end()) return false;
        // Moved out before the erase, because the sender and done are still needed after the entry
        // is gone.
        PendingPublish lost = std::move(found->second);
        room->pending_publishes_.erase(found);
        // Takes back the sender that publish_audio or publish_video added before the request went
        // out.
        if (room->publisher_.pc) room->publisher_.pc->RemoveTrackOrError(lost.sender);
        lost.done(std::unexpected(RoomError{"the media server did not confirm the published track"}));
        return false;
    });
    pending_publishes_.emplace(cid, std::move(pending));
    send(request);
}

// Posts the work to the loop, where the phase and the publisher may be touched, and suspends until
// done is called. A failed check calls done at once. Success comes later, from on_track_published,
// since the server assigns the sid that the publication carries. The captured self keeps the room
// alive meanwhile.
asio::awaitable<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>
RoomSession::publish_audio(std::shared_ptr<call_leg::LocalAudioTrack> track, call_leg::AudioPublishOptions options) {
    auto self = shared_from_this();
    auto start = [self, track, options](PublishDone done) {
        self->loop_->post([self, track, options, done] {
            // Needs the engine's own track behind the interface. Another implementation or a null
            // pointer ends in the same error.
            auto engine_track = std::dynamic_pointer_cast<EngineAudioTrack>(track);
            if (!engine_track) return done(std::unexpected(RoomError{"this track cannot be published"}));
            if (self->phase_ == Phase::closed || !self->publisher_.pc)
                return done(std::unexpected(RoomError{"the room is closed"}));
            auto sender = self->publisher_.pc->AddTrack(engine_track->track(), {self->local_->sid()});
            if (!sender.ok()) return done(std::unexpected(RoomError{"the media engine refused the track"}));
            // The counter keeps cids apart when one track is published twice: a track with id
            // "mic" gives "mic-1" and then "mic-2", if nothing else is published in between.
            const std::string cid = engine_track->track()->id() + "-" + std::to_string(++self->next_cid_);
            signal::SignalRequest request;
            auto* add = request.mutable_add_track();
            add->set_cid(cid);
            add->set_name(engine_track->track()->id());
            add->set_type(signal::AUDIO);
            // Anything other than screen-share audio is announced as the microphone, including a
            // source left at unknown.
            add->set_source(signal_source(options.source == call_leg::TrackSource::screen_share_audio
                                              ? options.source
                                              : call_leg::TrackSource::microphone));
            add->set_muted(track->is_muted());
            // The options say what to use and the request says what to disable, hence the
            // negation.
            add->set_disable_dtx(!options.dtx);
            add->set_disable_red(!options.red);
            PendingPublish pending{done, sender.MoveValue(), track, [track](bool muted) { track->set_muted(muted); }};
            self->start_publish(std::move(request), std::move(pending));
        });
    };
    co_return co_await await_callback<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>(
        std::move(start));
}

// Takes the same path as publish_audio, but adds a transceiver instead of a plain track, because
// the simulcast encodings have to be given when the sender is created.
asio::awaitable<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>
RoomSession::publish_video(std::shared_ptr<call_leg::LocalVideoTrack> track, call_leg::VideoPublishOptions options) {
    auto self = shared_from_this();
    auto start = [self, track, options](PublishDone done) {
        self->loop_->post([self, track, options, done] {
            auto engine_track = std::dynamic_pointer_cast<EngineVideoTrack>(track);
            if (!engine_track) return done(std::unexpected(RoomError{"this track cannot be published"}));
            if (self->phase_ == Phase::closed || !self->publisher_.pc)
                return done(std::unexpected(RoomError{"the room is closed"}));
            // Picks the default sides when options.size is empty: 2560x1440 for a screen, 1280x720
            // for any other source.
            const bool screen = options.source == call_leg::TrackSource::screen_share;
            // The server picks layers for its subscribers by these sides, so they are the ones sent.
            const std::uint32_t width = options.size ? options.size->width : screen ? screen_width : camera_width;
            const std::uint32_t height = options.size ? options.size->height : screen ? screen_height : camera_height;

            webrtc::RtpTransceiverInit init;
            // Remote media comes over the subscriber connection, so this one just sends.
            init.direction = webrtc::RtpTransceiverDirection::kSendOnly;
            init.stream_ids = {self->local_->sid()};
            // With simulcast the layer table decides the encodings, and options.encoding is read
            // in the other branch alone.
            if (options.simulcast) {
                for (const auto& layer : simulcast_layers) {
                    webrtc::RtpEncodingParameters encoding;
                    encoding.rid = layer.rid;
                    encoding.scale_resolution_down_by = layer.scale_down;
                    init.send_encodings.push_back(encoding);
                }
            } else {
                webrtc::RtpEncodingParameters encoding;
                if (options.encoding) {
                    encoding.max_bitrate_bps = static_cast<int>(options.encoding->max_bitrate);
                    encoding.max_framerate = options.encoding->max_framerate;
                }
                init.send_encodings.push_back(encoding);
            }
            auto transceiver = self->publisher_.pc->AddTransceiver(engine_track->track(), init);
            if (!transceiver.ok()) return done(std::unexpected(RoomError{"the media engine refused the track"}));

            const std::string cid = engine_track->track()->id() + "-" + std::to_string(++self->next_cid_);
            signal::SignalRequest request;
            auto* add = request.mutable_add_track();
            add->set_cid(cid);
            add->set_name(engine_track->name());
            add->set_type(signal::VIDEO);
            add->set_source(signal_source(options.source));
            add->set_width(width);
            add->set_height(height);
            if (options.simulcast) {
                for (const auto& layer : simulcast_layers) {
                    auto* described = add->add_layers();
                    described->set_quality(layer.quality);
                    // Fractions are cut off: a width of 1366 gives 341 for the smallest layer, not
                    // 341.5.
                    described->set_width(static_cast<std::uint32_t>(width / layer.scale_down));
                    described->set_height(static_cast<std::uint32_t>(height / layer.scale_down));
                }
            } else {
                auto* described = add->add_layers();
                // A single stream is described as one full-size layer of the highest quality.
                described->set_quality(signal::HIGH);
                described->set_width(width);
                described->set_height(height);
            }
            // Muting a video switches off the engine track, so the flag is inverted: muted means
            // not enabled. The lambda holds its own reference to that track.
            auto engine = engine_track->track();
            PendingPublish pending{done, transceiver.value()->sender(), track,
                                   [engine](bool muted) { engine->set_enabled(!muted); }};
            self->start_publish(std::move(request), std::move(pending));
        });
    };
    co_return co_await await_callback<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>(
        std::move(start));
}

// Looks the sender up by the sid that the server gave in on_track_published. A track that is still
// waiting for its confirmation is not found here.
asio::awaitable<std::expected<void, RoomError>> RoomSession::unpublish(std::string sid) {
    auto self = shared_from_this();
    auto start = [self, sid](CloseDone done) {
        self->loop_->post([self, sid, done] {
            if (self->phase_ == Phase::closed || !self->publisher_.pc)
                return done(std::unexpected(RoomError{"the room is closed"}));
            auto found = self->published_.find(sid);
            if (found == self->published_.end())
                return done(std::unexpected(RoomError{"no track of ours is published as " + sid}));
            auto removed = self->publisher_.pc->RemoveTrackOrError(found->second);
            // The entry goes whether or not the engine removed the track, so a second call with
            // this sid gets the error above.
            self->published_.erase(found);
            if (!removed.ok()) return done(std::unexpected(RoomError{"the media engine could not remove the track"}));
            // The server learns of it from the next offer.
            self->negotiate_publisher();
            // Reported once the new offer has been started or queued, without waiting for the
            // server's answer.
            done({});
        });
    };
    co_return co_await await_callback<std::expected<void, RoomError>>(std::move(start));
}

// Settles the publish that start_publish registered. An unknown cid is ignored: the request has
// timed out, or disconnect has already failed it.
void RoomSession::on_track_published(const signal::TrackPublishedResponse& published) {
    auto found = pending_publishes_.find(published.cid());
    if (found == pending_publishes_.end()) return;
    PendingPublish pending = std::move(found->second);
    pending_publishes_.erase(found);
    loop_->cancel(pending.timeout);
    // The publish methods start no offer themselves; the track is negotiated from here, after the
    // server has tied its cid to a sid.
    negotiate_publisher();
    const std::string sid = published.track().sid();
    // Stored before done is called, so a caller who unpublishes right away finds the sender.
    published_[sid] = pending.sender;
    pending.done(std::make_shared<LocalPublication>(weak_from_this(), sid, std::move(pending.track),
                                                    std::move(pending.mute_track)));
}

// Called through LocalPublication from whatever thread mutes the track, so the message is posted
// to the loop, which owns the socket.
void RoomSession::send_mute(const std::string& sid, bool muted) {
    std::weak_ptr<RoomSession> weak = weak_from_this();
    loop_->post([weak, sid, muted] {
        auto self = weak.lock();
        if (!self) return;
        signal::SignalRequest request;
        request.mutable_mute()->set_sid(sid);
        request.mutable_mute()->set_muted(muted);
        self->send(request);
    });
}

}  // namespace halvoren::media_client

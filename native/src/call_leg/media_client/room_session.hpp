/*
 * Joins one room and then handles server messages, engine callbacks and the call leg's requests as
 * steps on a single GLib loop thread, so the signalling state needs no lock of its own. The two
 * peer connections negotiate in opposite directions: for the publisher the session sends the offer
 * and on_publisher_answer() takes the reply, for the subscriber the server's offer arrives in
 * on_subscriber_offer(). post_if_alive() takes a weak pointer, so a late engine callback cannot
 * reach a destroyed session. The map of remote participants has a mutex because other threads read
 * it too.
 */
#pragma once
// One joined room: the signalling socket, the publisher and subscriber peer connections, the
// participants, and the room's events. Every signalling step runs on the room's own loop; the
// call leg's reads go through the participants' locks.
#include <asio.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_leg/room.hpp"
#include "call_leg/room_events.hpp"
#include "framework/glib/loop_thread.hpp"
#include "call_leg/media_client/media_engine.hpp"
#include "call_leg/media_client/participants.hpp"
#include "call_leg/media_client/peer_observers.hpp"
#include "call_leg/media_client/remote_video.hpp"
#include "call_leg/media_client/signal_socket.hpp"

namespace halvoren::media_client {

using framework::LoopThread;

struct RoomTimings {
    std::chrono::milliseconds join_timeout{10000};
    std::chrono::milliseconds publish_timeout{10000};
    // Tries to resume after a lost socket, and the pause between them.
    int resume_attempts = 8;
    // Eight tries have seven pauses between them, so the defaults add 7 x 500 ms = 3.5 s of
    // waiting to the time the tries take themselves.
    std::chrono::milliseconds resume_pause{500};
};

// Must be owned by a shared_ptr: the weak pointers that post_if_alive() needs come from
// enable_shared_from_this and are empty for an object held in any other way.
class RoomSession final : public call_leg::Room, public std::enable_shared_from_this<RoomSession> {
public:
    // Joins the room; events go to a stream bound to `events_executor`.
    static asio::awaitable<std::expected<call_leg::JoinedRoom, call_leg::RoomError>> join(
        std::shared_ptr<MediaEngine> engine, std::string url, std::string token,
        asio::any_io_executor events_executor, RoomTimings timings = {});

    ~RoomSession() override;

    // Takes no lock, so local_ has to keep pointing to the same object once other threads can call
    // this.
    std::shared_ptr<call_leg::Participant> local_participant() const override { return local_; }
    std::vector<std::shared_ptr<call_leg::RemoteParticipant>> remote_participants() const override;
    asio::awaitable<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, call_leg::RoomError>>
    publish_audio(std::shared_ptr<call_leg::LocalAudioTrack> track, call_leg::AudioPublishOptions options) override;
    asio::awaitable<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, call_leg::RoomError>>
    publish_video(std::shared_ptr<call_leg::LocalVideoTrack> track, call_leg::VideoPublishOptions options) override;
    asio::awaitable<std::expected<void, call_leg::RoomError>> unpublish(std::string sid) override;
    asio::awaitable<std::expected<void, call_leg::RoomError>> close() override;

    // Used by the local publications.
    void send_mute(const std::string& sid, bool muted);

    RoomSession(std::shared_ptr<MediaEngine> engine, std::string url, std::string token,
                asio::any_io_executor events_executor, RoomTimings timings);

private:
    // A lost socket leads to resuming rather than straight to closed, since media flows over the
    // peer connections and not over the socket.
    enum class Phase { joining, connected, resuming, closed };
    using JoinDone = std::function<void(std::expected<void, call_leg::RoomError>)>;
    using CloseDone = JoinDone;
    using PublishDone =
        std::function<void(std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, call_leg::RoomError>)>;

    // A publish that still waits for the server's reply, with what is needed to finish it or to
    // give it up.
    struct PendingPublish {
        PublishDone done;
        rtc::scoped_refptr<webrtc::RtpSenderInterface> sender;
        // Type-erased, so audio and video tracks fit the same struct; the shared_ptr still keeps
        // the track alive and destroys it as its real type. mute_track supplies the one typed
        // action.
        std::shared_ptr<void> track;
        std::function<void(bool)> mute_track;
        // A GLib source id. Those are greater than 0, so 0 stands for no timer, as it does for the
        // other guint members.
        guint timeout = 0;
    };
    struct Subscription {
        std::shared_ptr<RemoteParticipantState> participant;
        std::shared_ptr<RemotePublication> publication;
        std::shared_ptr<call_leg::RemoteTrack> track;
    };
    struct PeerSide {
        rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
        std::unique_ptr<PeerObserver> observer;
        // A candidate can arrive before the remote description, and WebRTC refuses it until one is
        // set. has_remote tells the two cases apart; candidates that come too soon wait here.
        std::vector<std::string> early_candidates;
        bool has_remote = false;
    };

    // Queues `fn` on the room's loop while the room exists; for callbacks from the engine's threads.
    static void post_if_alive(const std::weak_ptr<RoomSession>& weak, std::function<void(RoomSession&)> fn);

    // All below run on the loop.
    void start_join(JoinDone done);
    void open_socket(bool resume);
    void on_socket_opened(bool ok, const std::string& error, unsigned status);
    void on_message(const std::vector<std::uint8_t>& bytes);
    void on_socket_lost();
    void send(const signal::SignalRequest& request);
    void on_join(const signal::JoinResponse& join);
    bool make_peers(const signal::JoinResponse& join);
    void on_publisher_answer(const signal::SessionDescription& answer);
    void on_subscriber_offer(const signal::SessionDescription& offer);
    void on_trickle(const signal::TrickleRequest& trickle);
    void on_participants(const google::protobuf::RepeatedPtrField<signal::ParticipantInfo>& infos, bool announce);
    void start_publish(signal::SignalRequest request, PendingPublish pending);
    void on_track_published(const signal::TrackPublishedResponse& published);
    void on_quality(const signal::ConnectionQualityUpdate& update);
    void on_speakers(const signal::SpeakersChanged& speakers);
    void on_leave(const signal::LeaveRequest& leave);
    void on_reconnected();
    void on_remote_track(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver);
    void on_remote_track_removed(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver);
    void match_pending_tracks();
    void negotiate_publisher();
    void start_pings(int interval_s, int timeout_s);
    void stop_pings();
    void resume_or_give_up();
    void disconnect(bool tell_server);
    void fail_join(std::string text);
    void emit(call_leg::RoomEvent event);
    void add_candidate(PeerSide& side, const std::string& json);
    std::shared_ptr<RemoteParticipantState> participant_by_sid(const std::string& sid) const;
    std::string error_text(std::string_view what) const;

    std::shared_ptr<MediaEngine> engine_;
    const std::string url_;
    const std::string token_;  // for resuming; never logged
    RoomTimings timings_;
    std::shared_ptr<call_leg::RoomEventChannel> events_;
    std::shared_ptr<LocalParticipantState> local_ = std::make_shared<LocalParticipantState>();
    // Mutable so that const readers such as remote_participants() can lock it.
    mutable std::mutex remotes_mutex_;
    std::map<std::string, std::shared_ptr<RemoteParticipantState>> remotes_;  // by sid

    Phase phase_ = Phase::joining;
    JoinDone join_done_;
    guint join_timeout_ = 0;
    // Has to be reset on the loop before the members are destroyed, because a SignalSocket must be
    // destroyed on its loop and loop_ goes first. A closed or abandoned socket cannot connect
    // again, so each new connection needs a new object.
    std::unique_ptr<SignalSocket> socket_;
    PeerSide publisher_;
    PeerSide subscriber_;
    // Keyed by cid because the server's sid is not known until it answers; published_ then goes by
    // that sid.
    std::map<std::string, PendingPublish> pending_publishes_;  // by cid
    std::map<std::string, rtc::scoped_refptr<webrtc::RtpSenderInterface>> published_;  // by track sid
    int next_cid_ = 0;
    // Only one offer can await its answer at a time. A change that comes up meanwhile is
    // remembered in negotiate_again_ for another round.
    bool negotiating_ = false;
    bool negotiate_again_ = false;
    bool ice_restart_ = false;
    std::map<std::string, Subscription> subscriptions_;  // by track sid
    // Media tracks and participant details arrive over separate paths in no fixed order, so a
    // receiver can be here before its publication is known.
    std::map<std::string, rtc::scoped_refptr<webrtc::RtpReceiverInterface>> unmatched_tracks_;
    guint ping_timer_ = 0;
    int ping_interval_s_ = 10;
    int ping_timeout_s_ = 20;
    // A steady clock, so that a change of the system time is not taken for silence from the
    // server.
    std::chrono::steady_clock::time_point last_heard_;
    int resume_left_ = 0;
    guint resume_timer_ = 0;

    // Last member: stops the loop before the state above goes.
    std::unique_ptr<LoopThread> loop_;
};

}  // namespace halvoren::media_client

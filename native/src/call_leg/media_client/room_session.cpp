// The room's signalling: joining, the socket's life, the messages in and out, and leaving.
#include "call_leg/media_client/room_session.hpp"

#include <future>

#include "framework/await_callback.hpp"
#include "call_leg/media_client/signal_address.hpp"

namespace halvoren::media_client {

using call_leg::RoomError;
using framework::await_callback;
namespace ev = call_leg::room_event;

namespace {

// Reads the events from the shared channel the room pushes into.
class SharedEvents final : public call_leg::RoomEvents {
public:
    // Shares ownership of the channel, so a reader can go on calling next after the room has been
    // destroyed; the destructor ends the channel.
    explicit SharedEvents(std::shared_ptr<call_leg::RoomEventChannel> channel) : channel_(std::move(channel)) {}
    asio::awaitable<std::optional<call_leg::RoomEvent>> next() override { return channel_->next(); }

private:
    std::shared_ptr<call_leg::RoomEventChannel> channel_;
};

}  // namespace

// Opens no socket yet. weak_from_this needs a shared_ptr that already owns the room, so the work
// begins in join.
RoomSession::RoomSession(std::shared_ptr<MediaEngine> engine, std::string url, std::string token,
                         asio::any_io_executor events_executor, RoomTimings timings)
    : engine_(std::move(engine)),
      url_(std::move(url)),
      token_(std::move(token)),
      timings_(timings),
      events_(std::make_shared<call_leg::RoomEventChannel>(events_executor)),
      loop_(std::make_unique<LoopThread>("media-room")) {}

// Timers and socket callbacks hold a bare this, so they have to be stopped on the loop before the
// members go away.
RoomSession::~RoomSession() {
    auto shut = [this] {
        stop_pings();
        loop_->cancel(join_timeout_);
        loop_->cancel(resume_timer_);
        for (auto& [cid, pending] : pending_publishes_) loop_->cancel(pending.timeout);
        socket_.reset();
    };
    // The last reference may be dropped by a task on the loop itself. Posting and waiting there
    // would block the thread that has to run the task.
    if (loop_->on_loop()) {
        shut();
    } else {
        std::promise<void> done;
        loop_->post([&] {
            shut();
            done.set_value();
        });
        // The posted lambda refers to locals of this function, so it must have finished before
        // they go out of scope.
        done.get_future().wait();
    }
    for (auto& [sid, subscription] : subscriptions_)
        if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(subscription.track)) video->end();
    if (publisher_.pc) publisher_.pc->Close();
    if (subscriber_.pc) subscriber_.pc->Close();
    // Ends the stream for a reader even when disconnect was not called.
    events_->end();
}

// Creates the room, starts the join on its loop and suspends until start_join's callback is called
// by on_join or fail_join. On failure the room is dropped with this coroutine, and the caller gets
// just the error.
asio::awaitable<std::expected<call_leg::JoinedRoom, RoomError>> RoomSession::join(
    std::shared_ptr<MediaEngine> engine, std::string url, std::string token, asio::any_io_executor events_executor,
    RoomTimings timings) {
    auto room = std::make_shared<RoomSession>(std::move(engine), std::move(url), std::move(token), events_executor,
                                              timings);
    auto start = [room](JoinDone done) {
        room->loop_->post([room, done = std::move(done)] { room->start_join(done); });
    };
    auto joined = co_await await_callback<std::expected<void, RoomError>>(std::move(start));
    if (!joined) co_return std::unexpected(joined.error());
    call_leg::JoinedRoom result{room, std::make_unique<SharedEvents>(room->events_)};
    co_return result;
}

// The text can include the socket's own error message, so it goes through scrub, with the address
// and the token, before it reaches the caller.
std::string RoomSession::error_text(std::string_view what) const { return scrub(std::string(what), url_, token_); }

void RoomSession::start_join(JoinDone done) {
    join_done_ = std::move(done);
    // Covers everything up to the server's join message, not just the opening of the socket. It is
    // armed before open_socket, which can fail at once and then cancels it through fail_join.
    join_timeout_ = loop_->post_after(static_cast<unsigned>(timings_.join_timeout.count()), [this] {
        join_timeout_ = 0;
        fail_join("the media server did not answer the join in time");
        return false;
    });
    open_socket(false);
}

// Several failures can follow one another, such as a timeout and then a lost socket. The first one
// takes join_done_, and later calls return without effect.
void RoomSession::fail_join(std::string text) {
    if (!join_done_) return;
    loop_->cancel(join_timeout_);
    join_timeout_ = 0;
    phase_ = Phase::closed;
    socket_.reset();
    // Emptied before it is called, so the join is completed once.
    std::exchange(join_done_, nullptr)(std::unexpected(RoomError{error_text(text)}));
}

// A resume adds the sid from the join message to the address, so the server can tell which
// participant is coming back.
void RoomSession::open_socket(bool resume) {
    const auto address = signal_address(url_, token_, resume ? local_->sid() : std::string());
    if (!address) {
        fail_join("the media server address is not valid");
        return;
    }
    // The callbacks may hold a bare this because the room owns the socket and resets it on the
    // loop in its destructor.
    socket_ = std::make_unique<SignalSocket>(
        *loop_, *address,
        SocketCallbacks{
            [this](bool ok, std::string error, unsigned status) { on_socket_opened(ok, error, status); },
            [this](std::vector<std::uint8_t> bytes) { on_message(bytes); },
            [this] { on_socket_lost(); },
        });
    socket_->open();
}

void RoomSession::on_socket_opened(bool ok, const std::string& error, unsigned status) {
    if (ok) {
        // An open socket changes no phase: joining ends with the join message and resuming with
        // the reconnect message. It merely restarts the measure of silence.
        last_heard_ = std::chrono::steady_clock::now();
        return;
    }
    if (phase_ == Phase::joining) {
        // A 401 or 403 is blamed on the token, a 404 is reported as "(HTTP 404)", and a status
        // below 400 falls through to the socket's own error text.
        if (status == 401 || status == 403)
            fail_join("the media server refused the access token");
        else if (status >= 400)
            fail_join("the media server refused the connection (HTTP " + std::to_string(status) + ")");
        else
            fail_join("could not reach the media server: " + error);
        return;
    }
    if (phase_ == Phase::resuming) resume_or_give_up();
}

// Reached from the socket, from the ping timer and from on_leave; the phase decides what a loss
// means. A closed room ignores it, so a late callback after disconnect does not start a resume.
void RoomSession::on_socket_lost() {
    if (phase_ == Phase::joining) {
        fail_join("the media server closed the connection before the room was joined");
        return;
    }
    if (phase_ == Phase::connected) {
        // Set before resume_or_give_up, which returns at once in any other phase.
        phase_ = Phase::resuming;
        stop_pings();
        emit(ev::Reconnecting{});
        // Refilled for each new loss of a connected room. Failures while resuming use up what is
        // left.
        resume_left_ = timings_.resume_attempts;
        resume_or_give_up();
        return;
    }
    if (phase_ == Phase::resuming) resume_or_give_up();
}

// Without a socket, as in the pause before a resume, the message is dropped and not queued.
void RoomSession::send(const signal::SignalRequest& request) {
    if (!socket_) return;
    std::vector<std::uint8_t> bytes(request.ByteSizeLong());
    request.SerializeToArray(bytes.data(), static_cast<int>(bytes.size()));
    socket_->send(bytes);
}

void RoomSession::emit(call_leg::RoomEvent event) { events_->push(std::move(event)); }

void RoomSession::on_message(const std::vector<std::uint8_t>& bytes) {
    signal::SignalResponse response;
    if (!response.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return;
    // Any message that parses counts as a sign of life, even one that ends in the default case
    // below; bytes that don't parse do not.
    last_heard_ = std::chrono::steady_clock::now();
    switch (response.message_case()) {
        case signal::SignalResponse::kJoin: on_join(response.join()); break;
        case signal::SignalResponse::kAnswer: on_publisher_answer(response.answer()); break;
        case signal::SignalResponse::kOffer: on_subscriber_offer(response.offer()); break;
        case signal::SignalResponse::kTrickle: on_trickle(response.trickle()); break;
        case signal::SignalResponse::kUpdate: on_participants(response.update().participants(), true); break;
        case signal::SignalResponse::kTrackPublished: on_track_published(response.track_published()); break;
        case signal::SignalResponse::kLeave: on_leave(response.leave()); break;
        case signal::SignalResponse::kMute: {
            // The server muting one of our tracks: only the microphone is ours to mute here.
            emit(ev::Other{"track_muted"});
            break;
        }
        case signal::SignalResponse::kSpeakersChanged: on_speakers(response.speakers_changed()); break;
        case signal::SignalResponse::kConnectionQuality: on_quality(response.connection_quality()); break;
        case signal::SignalResponse::kTrackUnpublished: emit(ev::Other{"local_track_unpublished"}); break;
        case signal::SignalResponse::kReconnect: on_reconnected(); break;
        default: break;
    }
}

void RoomSession::on_join(const signal::JoinResponse& join) {
    // A join message that arrives after a timeout or a failure finds no waiting callback and is
    // ignored.
    if (phase_ != Phase::joining || !join_done_) return;
    // Comes before on_participants, which compares each entry with the local sid and identity to
    // leave ourselves out.
    local_->set_info(join.participant().sid(), join.participant().identity(), join.participant().name());
    if (!make_peers(join)) {
        fail_join("the media engine could not open a connection");
        return;
    }
    // The first participants cause no join events; the caller reads them with remote_participants.
    on_participants(join.other_participants(), false);
    loop_->cancel(join_timeout_);
    join_timeout_ = 0;
    phase_ = Phase::connected;
    start_pings(join.ping_interval(), join.ping_timeout());
    // Called last, because the caller may use the room from then on and has to find it connected.
    std::exchange(join_done_, nullptr)({});
}

// Ends the room if the server says disconnect or rules out a return; any other action leads to a
// resume. No leave message is sent back, since the server began it.
void RoomSession::on_leave(const signal::LeaveRequest& leave) {
    if (leave.action() == signal::LeaveRequest::DISCONNECT || !leave.can_reconnect()) {
        disconnect(false);
        return;
    }
    // The server asks us to come back: the same path as a lost socket.
    if (socket_) socket_->close();
    on_socket_lost();
}

// Shuts down on the loop for close, on_leave and a resume that ran out of attempts. The phase is
// checked and set first, so a second call does nothing and Disconnected is emitted once.
void RoomSession::disconnect(bool tell_server) {
    if (phase_ == Phase::closed) return;
    phase_ = Phase::closed;
    stop_pings();
    loop_->cancel(resume_timer_);
    resume_timer_ = 0;
    if (tell_server) {
        signal::SignalRequest request;
        request.mutable_leave()->set_can_reconnect(false);
        request.mutable_leave()->set_reason(1);  // the client's own choice
        request.mutable_leave()->set_action(signal::LeaveRequest::DISCONNECT);
        // Has to go out before the socket is closed below.
        send(request);
    }
    if (socket_) socket_->close();
    // Callers still waiting for a confirmation get an error here, and their timers are cancelled
    // so that none fires for an entry that is gone.
    for (auto& [cid, pending] : pending_publishes_) {
        loop_->cancel(pending.timeout);
        pending.done(std::unexpected(RoomError{"the room was closed"}));
    }
    pending_publishes_.clear();
    for (auto& [sid, subscription] : subscriptions_)
        if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(subscription.track)) video->end();
    // Pushed before the channel ends, so it is the last event the room gives its reader.
    emit(ev::Disconnected{});
    events_->end();
}

// Leaves by our own choice: tells the server through disconnect(true), then closes both
// connections. A room that is already closed, by us or by the server, gives an error instead.
asio::awaitable<std::expected<void, RoomError>> RoomSession::close() {
    auto self = shared_from_this();
    auto start = [self](CloseDone done) {
        self->loop_->post([self, done] {
            if (self->phase_ == Phase::closed) return done(std::unexpected(RoomError{"the room is closed already"}));
            self->disconnect(true);
            // Closing the connections ends what we send and receive.
            if (self->publisher_.pc) self->publisher_.pc->Close();
            if (self->subscriber_.pc) self->subscriber_.pc->Close();
            done({});
        });
    };
    co_return co_await await_callback<std::expected<void, RoomError>>(std::move(start));
}

}  // namespace halvoren::media_client

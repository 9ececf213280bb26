// Keeping the room: pings while connected, and resuming after a lost socket.
#include "call_leg/media_client/room_session.hpp"

namespace halvoren::media_client {

namespace ev = call_leg::room_event;

// Each call spends one attempt. on_socket_lost sets resume_left_ to the configured number and
// makes the first call, and each failed or dropped socket makes another. With 3 attempts, calls
// one to three each schedule a socket, and the fourth finds 0 and disconnects.
void RoomSession::resume_or_give_up() {
    if (phase_ != Phase::resuming) return;
    socket_.reset();
    if (resume_left_-- <= 0) {
        disconnect(false);
        return;
    }
    loop_->cancel(resume_timer_);
    resume_timer_ = loop_->post_after(static_cast<unsigned>(timings_.resume_pause.count()), [this] {
        resume_timer_ = 0;
        if (phase_ == Phase::resuming) open_socket(true);
        return false;
    });
}

void RoomSession::on_reconnected() {
    if (phase_ != Phase::resuming) return;
    phase_ = Phase::connected;
    loop_->cancel(resume_timer_);
    resume_timer_ = 0;
    // Zeros keep the interval and timeout taken from the join, since no new ones come with a
    // reconnect.
    start_pings(0, 0);
    // New ICE credentials for what we send, in case the network path changed with the socket.
    ice_restart_ = true;
    if (publisher_.has_remote) negotiate_publisher();
    emit(ev::Reconnected{});
}

void RoomSession::start_pings(int interval_s, int timeout_s) {
    if (interval_s > 0) ping_interval_s_ = interval_s;
    if (timeout_s > 0) ping_timeout_s_ = timeout_s;
    stop_pings();
    last_heard_ = std::chrono::steady_clock::now();
    const int limit = ping_timeout_s_;
    ping_timer_ = loop_->post_after(static_cast<unsigned>(ping_interval_s_ * 1000), [this, limit] {
        // Silence is checked once per tick: with a 10 s interval and a 25 s limit, a server last
        // heard at 0 s is given up at 30 s.
        if (std::chrono::steady_clock::now() - last_heard_ > std::chrono::seconds(limit)) {
            // Zeroed first, because on_socket_lost reaches stop_pings, which would otherwise
            // cancel the timer that is running now.
            ping_timer_ = 0;
            if (socket_) socket_->abandon();
            on_socket_lost();
            return false;
        }
        signal::SignalRequest request;
        request.mutable_ping_req()->set_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count());
        send(request);
        return true;
    });
}

void RoomSession::stop_pings() {
    loop_->cancel(ping_timer_);
    ping_timer_ = 0;
}

}  // namespace halvoren::media_client

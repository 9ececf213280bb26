// The publisher and subscriber peer connections: their creation, offers and answers, and ICE candidates.
#include "call_leg/media_client/room_session.hpp"

#include "call_leg/media_client/sdp_rewrite.hpp"

namespace halvoren::media_client {

// Opens both connections with the ICE servers from the join. The publisher is made first, and if
// it fails the subscriber is not tried; on_join turns false into a failed join.
bool RoomSession::make_peers(const signal::JoinResponse& join) {
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    config.bundle_policy = webrtc::PeerConnectionInterface::kBundlePolicyMaxBundle;
    config.continual_gathering_policy = webrtc::PeerConnectionInterface::GATHER_CONTINUALLY;
    for (const auto& server : join.ice_servers()) {
        webrtc::PeerConnectionInterface::IceServer ice;
        for (const auto& url : server.urls()) ice.urls.push_back(url);
        ice.username = server.username();
        ice.password = server.credential();
        config.servers.push_back(ice);
    }
    std::weak_ptr<RoomSession> weak = weak_from_this();
    // The callbacks fire on engine threads, while the room's state belongs to its loop. Each one
    // therefore hops over through post_if_alive and holds the room weakly.
    auto on_loop = [weak](std::function<void(RoomSession&)> fn) { post_if_alive(weak, std::move(fn)); };
    auto make = [&](PeerSide& side, signal::SignalTarget target) {
        PeerCallbacks callbacks;
        callbacks.candidate = [on_loop, target](std::string json) {
            on_loop([json, target](RoomSession& room) {
                signal::SignalRequest request;
                request.mutable_trickle()->set_candidate_init(json);
                request.mutable_trickle()->set_target(target);
                room.send(request);
            });
        };
        // Incoming media arrives on the subscriber, so the publisher gets no track callbacks.
        if (target == signal::SUBSCRIBER) {
            callbacks.track = [on_loop](rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
                on_loop([transceiver](RoomSession& room) { room.on_remote_track(transceiver); });
            };
            callbacks.track_removed = [on_loop](rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
                on_loop([receiver](RoomSession& room) { room.on_remote_track_removed(receiver); });
            };
        }
        // The connection keeps a bare pointer to its observer, so the side owns the observer and
        // it has to outlive the connection.
        side.observer = std::make_unique<PeerObserver>(std::move(callbacks));
        webrtc::PeerConnectionDependencies dependencies(side.observer.get());
        auto made = engine_->factory().CreatePeerConnectionOrError(config, std::move(dependencies));
        if (!made.ok()) return false;
        side.pc = made.MoveValue();
        return true;
    };
    return make(publisher_, signal::PUBLISHER) && make(subscriber_, signal::SUBSCRIBER);
}

// The engine refuses candidates until a remote description is set, so earlier ones wait as JSON in
// early_candidates and are replayed once has_remote turns true. Text that does not parse as a
// candidate is dropped.
void RoomSession::add_candidate(PeerSide& side, const std::string& json) {
    if (!side.has_remote) {
        side.early_candidates.push_back(json);
        return;
    }
    if (auto candidate = candidate_from_json(json)) side.pc->AddIceCandidate(candidate.get());
}

void RoomSession::on_trickle(const signal::TrickleRequest& trickle) {
    PeerSide& side = trickle.target() == signal::SUBSCRIBER ? subscriber_ : publisher_;
    if (side.pc && !trickle.candidate_init().empty()) add_candidate(side, trickle.candidate_init());
}

// Locks twice on purpose: once to reach the loop, and again when the task runs, because the room
// may be gone by then. The queued task holds a weak pointer, so waiting work does not prolong the
// room's life.
void RoomSession::post_if_alive(const std::weak_ptr<RoomSession>& weak, std::function<void(RoomSession&)> fn) {
    auto self = weak.lock();
    if (!self) return;
    self->loop_->post([weak, fn = std::move(fn)] {
        if (auto room = weak.lock()) fn(*room);
    });
}

// Answers the server's offer in a chain: remote description, answer, local description, then the
// answer message. Each step starts in the callback of the one before, and a failure at one of them
// ends the chain with no answer sent. The captured pc keeps the connection alive between steps.
void RoomSession::on_subscriber_offer(const signal::SessionDescription& offer) {
    if (!subscriber_.pc) return;
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offer.sdp(), &error);
    if (!description) return;
    std::weak_ptr<RoomSession> weak = weak_from_this();
    auto pc = subscriber_.pc;
    // The engine calls back on its own threads, maybe after the room is gone: only `weak` is held.
    set_remote(*pc, std::move(description), [weak, pc](std::string failed) {
        if (!failed.empty()) return;
        post_if_alive(weak, [](RoomSession& room) {
            // Has to be set before the replay, or add_candidate would put the candidates straight
            // back into early_candidates.
            room.subscriber_.has_remote = true;
            for (const auto& json : std::exchange(room.subscriber_.early_candidates, {}))
                room.add_candidate(room.subscriber_, json);
        });
        create_answer(*pc, [weak, pc](DescriptionResult answer) {
            if (!answer) return;
            std::string sdp;
            (*answer)->ToString(&sdp);
            set_local(*pc, std::move(*answer), [weak, sdp](std::string failed) {
                if (!failed.empty()) return;
                post_if_alive(weak, [sdp](RoomSession& room) {
                    signal::SignalRequest request;
                    request.mutable_answer()->set_type("answer");
                    request.mutable_answer()->set_sdp(sdp);
                    room.send(request);
                });
            });
        });
    });
}

// Keeps one offer in flight. negotiating_ stays set from here until on_publisher_answer is done
// with the answer, and calls in between just set negotiate_again_, so three tracks confirmed
// during one round lead to a single further offer.
void RoomSession::negotiate_publisher() {
    if (!publisher_.pc) return;
    if (negotiating_) {
        negotiate_again_ = true;
        return;
    }
    negotiating_ = true;
    negotiate_again_ = false;
    // Taken after the early return above, so a restart requested during a running round stays set
    // for the round that follows.
    const bool restart = std::exchange(ice_restart_, false);
    std::weak_ptr<RoomSession> weak = weak_from_this();
    auto pc = publisher_.pc;
    create_offer(*pc, restart, [weak, pc](DescriptionResult offer) {
        // Frees the slot when no offer could be made; otherwise later calls would wait for an
        // answer that cannot come.
        auto give_up = [weak] { post_if_alive(weak, [](RoomSession& room) { room.negotiating_ = false; }); };
        if (!offer) return give_up();
        std::string sdp;
        (*offer)->ToString(&sdp);
        // The rewrite works on text, so the result is parsed again. The same text is then set
        // locally and sent, which keeps both ends on one description.
        sdp = with_opus_dtx(sdp);
        webrtc::SdpParseError error;
        auto munged = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sdp, &error);
        if (!munged) return give_up();
        set_local(*pc, std::move(munged), [weak, sdp, give_up](std::string failed) {
            if (!failed.empty()) return give_up();
            post_if_alive(weak, [sdp](RoomSession& room) {
                signal::SignalRequest request;
                request.mutable_offer()->set_type("offer");
                request.mutable_offer()->set_sdp(sdp);
                room.send(request);
            });
        });
    });
}

// Closes the round that negotiate_publisher opened: replays the held candidates, frees the slot
// and starts the postponed round, if one was asked for.
void RoomSession::on_publisher_answer(const signal::SessionDescription& answer) {
    if (!publisher_.pc) return;
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer.sdp(), &error);
    if (!description) return;
    std::weak_ptr<RoomSession> weak = weak_from_this();
    set_remote(*publisher_.pc, std::move(description), [weak](std::string) {
        post_if_alive(weak, [](RoomSession& room) {
            room.publisher_.has_remote = true;
            for (const auto& json : std::exchange(room.publisher_.early_candidates, {}))
                room.add_candidate(room.publisher_, json);
            // Cleared before the next call, which would otherwise see a round in flight and merely
            // set negotiate_again_ again.
            room.negotiating_ = false;
            if (room.negotiate_again_) room.negotiate_publisher();
        });
    });
}

}  // namespace halvoren::media_client

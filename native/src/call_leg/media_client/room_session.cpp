#include "call_leg/media_client/room_session.hpp"

#include <future>
#include <regex>

#include "call_leg/media_client/await_callback.hpp"
#include "call_leg/media_client/local_audio_track.hpp"
#include "call_leg/media_client/signal_address.hpp"

namespace halvoren::media_client {

namespace {

using call_leg::RoomError;
namespace ev = call_leg::room_event;

class LocalPublication final : public call_leg::LocalTrackPublication {
public:
    LocalPublication(std::weak_ptr<RoomSession> room, std::string sid, std::shared_ptr<call_leg::LocalAudioTrack> track)
        : room_(std::move(room)), sid_(std::move(sid)), track_(std::move(track)) {}
    void set_muted(bool muted) override {
        track_->set_muted(muted);
        if (auto room = room_.lock()) room->send_mute(sid_, muted);
    }

private:
    std::weak_ptr<RoomSession> room_;
    std::string sid_;
    std::shared_ptr<call_leg::LocalAudioTrack> track_;
};

// Reads the events from the shared channel the room pushes into.
class SharedEvents final : public call_leg::RoomEvents {
public:
    explicit SharedEvents(std::shared_ptr<call_leg::RoomEventChannel> channel) : channel_(std::move(channel)) {}
    asio::awaitable<std::optional<call_leg::RoomEvent>> next() override { return channel_->next(); }

private:
    std::shared_ptr<call_leg::RoomEventChannel> channel_;
};

// Opus with discontinuous transmission: silence is sent as rare comfort-noise packets.
std::string with_opus_dtx(const std::string& sdp) {
    std::smatch match;
    static const std::regex opus("a=rtpmap:(\\d+) opus/48000");
    if (!std::regex_search(sdp, match, opus)) return sdp;
    const std::string fmtp = "a=fmtp:" + match[1].str() + " ";
    const auto at = sdp.find(fmtp);
    if (at == std::string::npos) return sdp;
    const auto end = sdp.find("\r\n", at);
    if (sdp.substr(at, end - at).find("usedtx=1") != std::string::npos) return sdp;
    std::string out = sdp;
    out.insert(end, ";usedtx=1");
    return out;
}

// "participant sid|track sid" in the stream id names the publication of a subscribed track.
std::string track_sid_of(const webrtc::RtpReceiverInterface& receiver) {
    for (const auto& id : receiver.stream_ids()) {
        const auto bar = id.find('|');
        if (bar != std::string::npos) return id.substr(bar + 1);
    }
    return receiver.track() ? receiver.track()->id() : std::string();
}

}  // namespace

RoomSession::RoomSession(std::shared_ptr<MediaEngine> engine, std::string url, std::string token,
                         asio::any_io_executor events_executor, RoomTimings timings)
    : engine_(std::move(engine)),
      url_(std::move(url)),
      token_(std::move(token)),
      timings_(timings),
      events_(std::make_shared<call_leg::RoomEventChannel>(events_executor)),
      loop_(std::make_unique<LoopThread>("media-room")) {}

RoomSession::~RoomSession() {
    auto shut = [this] {
        stop_pings();
        loop_->cancel(join_timeout_);
        loop_->cancel(resume_timer_);
        for (auto& [cid, pending] : pending_publishes_) loop_->cancel(pending.timeout);
        socket_.reset();
    };
    if (loop_->on_loop()) {
        shut();
    } else {
        std::promise<void> done;
        loop_->post([&] {
            shut();
            done.set_value();
        });
        done.get_future().wait();
    }
    for (auto& [sid, subscription] : subscriptions_)
        if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(subscription.track)) video->end();
    if (publisher_.pc) publisher_.pc->Close();
    if (subscriber_.pc) subscriber_.pc->Close();
    events_->end();
}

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

std::string RoomSession::error_text(std::string_view what) const { return scrub(std::string(what), url_, token_); }

void RoomSession::start_join(JoinDone done) {
    join_done_ = std::move(done);
    join_timeout_ = loop_->post_after(static_cast<unsigned>(timings_.join_timeout.count()), [this] {
        join_timeout_ = 0;
        fail_join("the media server did not answer the join in time");
        return false;
    });
    open_socket(false);
}

void RoomSession::fail_join(std::string text) {
    if (!join_done_) return;
    loop_->cancel(join_timeout_);
    join_timeout_ = 0;
    phase_ = Phase::closed;
    socket_.reset();
    std::exchange(join_done_, nullptr)(std::unexpected(RoomError{error_text(text)}));
}

void RoomSession::open_socket(bool resume) {
    const auto address = signal_address(url_, token_, resume ? local_->sid() : std::string());
    if (!address) {
        fail_join("the media server address is not valid");
        return;
    }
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
        last_heard_ = std::chrono::steady_clock::now();
        return;
    }
    if (phase_ == Phase::joining) {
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

void RoomSession::on_socket_lost() {
    if (phase_ == Phase::joining) {
        fail_join("the media server closed the connection before the room was joined");
        return;
    }
    if (phase_ == Phase::connected) {
        phase_ = Phase::resuming;
        stop_pings();
        emit(ev::Reconnecting{});
        resume_left_ = timings_.resume_attempts;
        resume_or_give_up();
        return;
    }
    if (phase_ == Phase::resuming) resume_or_give_up();
}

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
    if (phase_ != Phase::joining || !join_done_) return;
    local_->set_info(join.participant().sid(), join.participant().identity(), join.participant().name());
    if (!make_peers(join)) {
        fail_join("the media engine could not open a connection");
        return;
    }
    on_participants(join.other_participants(), false);
    loop_->cancel(join_timeout_);
    join_timeout_ = 0;
    phase_ = Phase::connected;
    start_pings(join.ping_interval(), join.ping_timeout());
    std::exchange(join_done_, nullptr)({});
}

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
    auto on_loop = [this, weak](auto fn) {
        loop_->post([weak, fn = std::move(fn)] {
            if (auto self = weak.lock()) fn(*self);
        });
    };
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
        if (target == signal::SUBSCRIBER) {
            callbacks.track = [on_loop](rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
                on_loop([transceiver](RoomSession& room) { room.on_remote_track(transceiver); });
            };
            callbacks.track_removed = [on_loop](rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
                on_loop([receiver](RoomSession& room) { room.on_remote_track_removed(receiver); });
            };
        }
        side.observer = std::make_unique<PeerObserver>(std::move(callbacks));
        webrtc::PeerConnectionDependencies dependencies(side.observer.get());
        auto made = engine_->factory().CreatePeerConnectionOrError(config, std::move(dependencies));
        if (!made.ok()) return false;
        side.pc = made.MoveValue();
        return true;
    };
    return make(publisher_, signal::PUBLISHER) && make(subscriber_, signal::SUBSCRIBER);
}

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

void RoomSession::on_subscriber_offer(const signal::SessionDescription& offer) {
    if (!subscriber_.pc) return;
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, offer.sdp(), &error);
    if (!description) return;
    std::weak_ptr<RoomSession> weak = weak_from_this();
    auto pc = subscriber_.pc;
    set_remote(*pc, std::move(description), [this, weak, pc](std::string failed) {
        if (!failed.empty()) return;
        loop_->post([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->subscriber_.has_remote = true;
            for (const auto& json : std::exchange(self->subscriber_.early_candidates, {}))
                self->add_candidate(self->subscriber_, json);
        });
        create_answer(*pc, [this, weak, pc](DescriptionResult answer) {
            if (!answer) return;
            std::string sdp;
            (*answer)->ToString(&sdp);
            set_local(*pc, std::move(*answer), [this, weak, sdp](std::string failed) {
                if (!failed.empty()) return;
                loop_->post([weak, sdp] {
                    auto self = weak.lock();
                    if (!self) return;
                    signal::SignalRequest request;
                    request.mutable_answer()->set_type("answer");
                    request.mutable_answer()->set_sdp(sdp);
                    self->send(request);
                });
            });
        });
    });
}

void RoomSession::negotiate_publisher() {
    if (!publisher_.pc) return;
    if (negotiating_) {
        negotiate_again_ = true;
        return;
    }
    negotiating_ = true;
    negotiate_again_ = false;
    const bool restart = std::exchange(ice_restart_, false);
    std::weak_ptr<RoomSession> weak = weak_from_this();
    auto pc = publisher_.pc;
    create_offer(*pc, restart, [this, weak, pc](DescriptionResult offer) {
        auto give_up = [this, weak] {
            loop_->post([weak] {
                if (auto self = weak.lock()) self->negotiating_ = false;
            });
        };
        if (!offer) return give_up();
        std::string sdp;
        (*offer)->ToString(&sdp);
        sdp = with_opus_dtx(sdp);
        webrtc::SdpParseError error;
        auto munged = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sdp, &error);
        if (!munged) return give_up();
        set_local(*pc, std::move(munged), [this, weak, sdp, give_up](std::string failed) {
            if (!failed.empty()) return give_up();
            loop_->post([weak, sdp] {
                auto self = weak.lock();
                if (!self) return;
                signal::SignalRequest request;
                request.mutable_offer()->set_type("offer");
                request.mutable_offer()->set_sdp(sdp);
                self->send(request);
            });
        });
    });
}

void RoomSession::on_publisher_answer(const signal::SessionDescription& answer) {
    if (!publisher_.pc) return;
    webrtc::SdpParseError error;
    auto description = webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer.sdp(), &error);
    if (!description) return;
    std::weak_ptr<RoomSession> weak = weak_from_this();
    set_remote(*publisher_.pc, std::move(description), [this, weak](std::string) {
        loop_->post([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->publisher_.has_remote = true;
            for (const auto& json : std::exchange(self->publisher_.early_candidates, {}))
                self->add_candidate(self->publisher_, json);
            self->negotiating_ = false;
            if (self->negotiate_again_) self->negotiate_publisher();
        });
    });
}

asio::awaitable<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>
RoomSession::publish_audio(std::shared_ptr<call_leg::LocalAudioTrack> track, call_leg::AudioPublishOptions options) {
    auto self = shared_from_this();
    auto start = [self, track, options](PublishDone done) {
        self->loop_->post([self, track, options, done] {
            auto engine_track = std::dynamic_pointer_cast<EngineAudioTrack>(track);
            if (!engine_track) return done(std::unexpected(RoomError{"this track cannot be published"}));
            if (self->phase_ == Phase::closed || !self->publisher_.pc)
                return done(std::unexpected(RoomError{"the room is closed"}));
            auto sender = self->publisher_.pc->AddTrack(engine_track->track(), {self->local_->sid()});
            if (!sender.ok()) return done(std::unexpected(RoomError{"the media engine refused the track"}));
            const std::string cid = engine_track->track()->id() + "-" + std::to_string(++self->next_cid_);
            signal::SignalRequest request;
            auto* add = request.mutable_add_track();
            add->set_cid(cid);
            add->set_name(engine_track->track()->id());
            add->set_type(signal::AUDIO);
            add->set_source(options.source == call_leg::TrackSource::screen_share_audio ? signal::SCREEN_SHARE_AUDIO
                                                                                        : signal::MICROPHONE);
            add->set_muted(track->is_muted());
            add->set_disable_dtx(!options.dtx);
            add->set_disable_red(!options.red);
            PendingPublish pending{done, sender.MoveValue(), track, options.dtx, 0};
            std::weak_ptr<RoomSession> weak = self;
            pending.timeout =
                self->loop_->post_after(static_cast<unsigned>(self->timings_.publish_timeout.count()), [weak, cid] {
                    auto room = weak.lock();
                    if (!room) return false;
                    auto found = room->pending_publishes_.find(cid);
                    if (found == room->pending_publishes_.end()) return false;
                    PendingPublish lost = std::move(found->second);
                    room->pending_publishes_.erase(found);
                    if (room->publisher_.pc) room->publisher_.pc->RemoveTrackOrError(lost.sender);
                    lost.done(std::unexpected(RoomError{"the media server did not confirm the published track"}));
                    return false;
                });
            self->pending_publishes_.emplace(cid, std::move(pending));
            self->send(request);
        });
    };
    co_return co_await await_callback<std::expected<std::shared_ptr<call_leg::LocalTrackPublication>, RoomError>>(
        std::move(start));
}

void RoomSession::on_track_published(const signal::TrackPublishedResponse& published) {
    auto found = pending_publishes_.find(published.cid());
    if (found == pending_publishes_.end()) return;
    PendingPublish pending = std::move(found->second);
    pending_publishes_.erase(found);
    loop_->cancel(pending.timeout);
    negotiate_publisher();
    pending.done(std::make_shared<LocalPublication>(weak_from_this(), published.track().sid(), pending.track));
}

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

std::vector<std::shared_ptr<call_leg::RemoteParticipant>> RoomSession::remote_participants() const {
    std::lock_guard lock(remotes_mutex_);
    std::vector<std::shared_ptr<call_leg::RemoteParticipant>> all;
    for (const auto& [sid, participant] : remotes_) all.push_back(participant);
    return all;
}

std::shared_ptr<RemoteParticipantState> RoomSession::participant_by_sid(const std::string& sid) const {
    std::lock_guard lock(remotes_mutex_);
    const auto found = remotes_.find(sid);
    return found == remotes_.end() ? nullptr : found->second;
}

void RoomSession::on_participants(const google::protobuf::RepeatedPtrField<signal::ParticipantInfo>& infos,
                                  bool announce) {
    std::weak_ptr<RoomSession> weak = weak_from_this();
    QualityRequest request_quality = [weak](const std::string& sid, signal::VideoQuality quality) {
        auto self = weak.lock();
        if (!self) return;
        self->loop_->post([weak, sid, quality] {
            auto room = weak.lock();
            if (!room) return;
            signal::SignalRequest request;
            request.mutable_track_setting()->add_track_sids(sid);
            request.mutable_track_setting()->set_quality(quality);
            room->send(request);
        });
    };
    for (const auto& info : infos) {
        if (info.sid() == local_->sid() || info.identity() == local_->identity()) continue;
        auto participant = participant_by_sid(info.sid());
        if (info.state() == signal::ParticipantInfo::DISCONNECTED) {
            if (!participant) continue;
            {
                std::lock_guard lock(remotes_mutex_);
                remotes_.erase(info.sid());
            }
            for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
                if (it->second.participant != participant) {
                    ++it;
                    continue;
                }
                if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(it->second.track)) video->end();
                emit(ev::TrackUnsubscribed{participant, it->second.publication});
                it = subscriptions_.erase(it);
            }
            emit(ev::ParticipantLeft{participant});
            continue;
        }
        const bool is_new = !participant;
        if (is_new) participant = std::make_shared<RemoteParticipantState>();
        participant->set_info(info.sid(), info.identity(), info.name());
        auto before = participant->publication_map();
        std::map<std::string, std::shared_ptr<RemotePublication>> after;
        std::vector<std::shared_ptr<RemotePublication>> added;
        bool mute_changed = false;
        for (const auto& track : info.tracks()) {
            auto known = before.find(track.sid());
            if (known != before.end()) {
                if (known->second->is_muted() != track.muted()) mute_changed = true;
                known->second->set_muted(track.muted());
                after.emplace(track.sid(), known->second);
            } else {
                auto publication = std::make_shared<RemotePublication>(track, request_quality);
                after.emplace(track.sid(), publication);
                added.push_back(publication);
            }
        }
        const bool removed = std::any_of(before.begin(), before.end(),
                                         [&](const auto& entry) { return !after.contains(entry.first); });
        participant->set_publications(std::move(after));
        if (is_new) {
            std::lock_guard lock(remotes_mutex_);
            remotes_.emplace(info.sid(), participant);
        }
        if (!announce) continue;
        if (is_new) emit(ev::ParticipantJoined{participant});
        for (const auto& publication : added) emit(ev::TrackPublished{participant, publication});
        if (removed) emit(ev::Other{"track_unpublished"});
        if (mute_changed) emit(ev::Other{"track_muted"});
        if (!is_new && added.empty() && !removed && !mute_changed) emit(ev::Other{"participant_updated"});
    }
    match_pending_tracks();
}

void RoomSession::on_remote_track(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
    auto receiver = transceiver->receiver();
    if (!receiver) return;
    unmatched_tracks_[track_sid_of(*receiver)] = receiver;
    match_pending_tracks();
}

void RoomSession::match_pending_tracks() {
    for (auto it = unmatched_tracks_.begin(); it != unmatched_tracks_.end();) {
        std::shared_ptr<RemoteParticipantState> owner;
        std::shared_ptr<RemotePublication> publication;
        {
            std::lock_guard lock(remotes_mutex_);
            for (const auto& [sid, participant] : remotes_)
                if ((publication = participant->publication(it->first))) {
                    owner = participant;
                    break;
                }
        }
        if (!owner) {
            ++it;
            continue;
        }
        auto track = it->second->track();
        std::shared_ptr<call_leg::RemoteTrack> remote;
        if (track && track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
            remote = std::make_shared<RemoteVideoTrack>(
                rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get())));
        else if (track)
            remote = std::make_shared<RemoteAudioTrack>(
                rtc::scoped_refptr<webrtc::AudioTrackInterface>(static_cast<webrtc::AudioTrackInterface*>(track.get())));
        if (remote) {
            subscriptions_[it->first] = Subscription{owner, publication, remote};
            emit(ev::TrackSubscribed{owner, publication, remote});
        }
        it = unmatched_tracks_.erase(it);
    }
}

void RoomSession::on_remote_track_removed(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    const std::string sid = track_sid_of(*receiver);
    unmatched_tracks_.erase(sid);
    auto found = subscriptions_.find(sid);
    if (found == subscriptions_.end()) return;
    if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(found->second.track)) video->end();
    emit(ev::TrackUnsubscribed{found->second.participant, found->second.publication});
    subscriptions_.erase(found);
}

void RoomSession::on_quality(const signal::ConnectionQualityUpdate& update) {
    for (const auto& info : update.updates()) {
        const auto quality = quality_from_signal(info.quality());
        if (info.participant_sid() == local_->sid()) {
            local_->set_quality(quality);
            emit(ev::ConnectionQualityChanged{local_->identity(), true, quality});
        } else if (auto participant = participant_by_sid(info.participant_sid())) {
            participant->set_quality(quality);
            emit(ev::ConnectionQualityChanged{participant->identity(), false, quality});
        }
    }
}

void RoomSession::on_speakers(const signal::SpeakersChanged& speakers) {
    for (const auto& speaker : speakers.speakers()) {
        if (speaker.sid() == local_->sid())
            local_->set_speaking(speaker.active());
        else if (auto participant = participant_by_sid(speaker.sid()))
            participant->set_speaking(speaker.active());
    }
    emit(ev::Other{"active_speakers_changed"});
}

void RoomSession::on_leave(const signal::LeaveRequest& leave) {
    if (leave.action() == signal::LeaveRequest::DISCONNECT || !leave.can_reconnect()) {
        disconnect(false);
        return;
    }
    // The server asks us to come back: the same path as a lost socket.
    if (socket_) socket_->close();
    on_socket_lost();
}

void RoomSession::on_reconnected() {
    if (phase_ != Phase::resuming) return;
    phase_ = Phase::connected;
    loop_->cancel(resume_timer_);
    resume_timer_ = 0;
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
        if (std::chrono::steady_clock::now() - last_heard_ > std::chrono::seconds(limit)) {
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
        send(request);
    }
    if (socket_) socket_->close();
    for (auto& [cid, pending] : pending_publishes_) {
        loop_->cancel(pending.timeout);
        pending.done(std::unexpected(RoomError{"the room was closed"}));
    }
    pending_publishes_.clear();
    for (auto& [sid, subscription] : subscriptions_)
        if (auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(subscription.track)) video->end();
    emit(ev::Disconnected{});
    events_->end();
}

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

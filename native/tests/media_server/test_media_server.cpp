/*
 * Plays the server side of a call for one client at a time: a websocket carries the signalling,
 * and two peer connections carry the media, one for each direction. Tests script participants and
 * tracks through the public methods, which run on the loop thread and wait for it. Client messages
 * arrive on that same loop and are answered there, while engine callbacks post back to it. What
 * the client did is recorded in one structure under a mutex, which tests read as a copy or poll
 * with wait_until.
 */
#include "test_media_server.hpp"

#include <api/make_ref_counted.h>
#include <api/stats/rtc_stats_collector_callback.h>
#include <api/stats/rtcstats_objects.h>
#include <libsoup/soup.h>

#include <future>
#include <mutex>
#include <thread>

#include "framework/glib/loop_thread.hpp"
#include "call_leg/media_client/media_engine.hpp"
#include "call_leg/media_client/peer_observers.hpp"
#include "pattern_video_source.hpp"

namespace halvoren::test_media_server {

using framework::LoopThread;
using media_client::MediaEngine;
using media_client::PeerCallbacks;
using media_client::PeerObserver;

namespace {

// The camera is null for an audio track. The sender belongs to the current sending connection and
// is null while there is none; the camera outlives connections, so a later join can send the same
// track again.
struct ServerTrackState {
    signal::TrackInfo info;
    rtc::scoped_refptr<webrtc::RtpSenderInterface> sender;
    rtc::scoped_refptr<PatternVideoSource> camera;
};

// The tracks' descriptions are held twice, in info for the messages and in tracks for the media,
// so a new track must be added to both.
struct ScriptedParticipant {
    signal::ParticipantInfo info;
    std::vector<ServerTrackState> tracks;
};

class StatsCallback : public webrtc::RTCStatsCollectorCallback {
public:
    // Audio packets received, and video frames decoded.
    explicit StatsCallback(std::function<void(std::uint64_t, std::uint64_t)> done) : done_(std::move(done)) {}
    // Adds up the inbound streams by kind: two audio streams of 30 and 25 packets give 55. Values
    // the report leaves undefined are skipped, as reading them would be an error.
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override {
        std::uint64_t packets = 0;
        std::uint64_t frames = 0;
        for (const auto* stats : report->GetStatsOfType<webrtc::RTCInboundRTPStreamStats>()) {
            if (!stats->kind.is_defined()) continue;
            if (*stats->kind == "audio" && stats->packets_received.is_defined()) packets += *stats->packets_received;
            if (*stats->kind == "video" && stats->frames_decoded.is_defined()) frames += *stats->frames_decoded;
        }
        done_(packets, frames);
    }

private:
    std::function<void(std::uint64_t, std::uint64_t)> done_;
};

}  // namespace

// State is split by thread. The connections, participants and offer flags are touched on the loop,
// while seen may be used on any thread under observed_mutex.
struct TestMediaServer::Impl {
    std::string token;
    std::shared_ptr<MediaEngine> engine;
    std::unique_ptr<LoopThread> loop;
    SoupServer* server = nullptr;
    std::string url;

    // Loop-only state.
    SoupWebsocketConnection* client = nullptr;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> receiving;  // the client's publisher talks to it
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> sending;    // it feeds the client's subscriber
    std::unique_ptr<PeerObserver> receiving_observer;
    std::unique_ptr<PeerObserver> sending_observer;
    std::vector<ScriptedParticipant> participants;
    // One counter serves all prefixes, so a participant and its first track become "PA_r1" and
    // "TR_r2".
    int next_id = 0;
    // True from the start of an offer to the client until its answer has been applied; offer_again
    // remembers that something changed in between.
    bool offering = false;
    bool offer_again = false;

    std::mutex observed_mutex;
    Observed seen;

    // Returns without waiting. Engine callbacks use it, as they come on the engine's threads and
    // may not touch the client there.
    template <class F>
    void on_loop(F fn) {
        loop->post(std::move(fn));
    }
    // Blocks until the task has run, which is why it can capture locals by reference. The public
    // methods use it; code that is on the loop already calls the members directly.
    template <class F>
    void on_loop_wait(F fn) {
        std::promise<void> done;
        loop->post([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

    // Without an open client the message is dropped. That is how participants can be scripted
    // before anyone joins: the join answer lists them later.
    void send(const signal::SignalResponse& response) {
        if (!client || soup_websocket_connection_get_state(client) != SOUP_WEBSOCKET_STATE_OPEN) return;
        const std::string bytes = response.SerializeAsString();
        soup_websocket_connection_send_binary(client, bytes.data(), bytes.size());
    }

    std::string id(const char* prefix) { return std::string(prefix) + std::to_string(++next_id); }

    // The pointer goes into the vector, so it holds only until a participant is added or removed.
    ScriptedParticipant* find(const std::string& identity) {
        for (auto& p : participants)
            if (p.info.identity() == identity) return &p;
        return nullptr;
    }

    // Sends the participant's whole description, tracks included, and not just what changed.
    void send_update(const signal::ParticipantInfo& info) {
        signal::SignalResponse response;
        *response.mutable_update()->add_participants() = info;
        send(response);
    }

    // Must follow close_peers: assigning a new observer destroys the old one, which a live
    // connection would still point to.
    void make_peers() {
        webrtc::PeerConnectionInterface::RTCConfiguration config;
        config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
        config.bundle_policy = webrtc::PeerConnectionInterface::kBundlePolicyMaxBundle;
        auto make = [&](std::unique_ptr<PeerObserver>& observer, signal::SignalTarget target) {
            PeerCallbacks callbacks;
            // Targets are named from the client's side, so the connection that receives here is
            // the client's publisher. Each candidate carries its target, as one socket serves both
            // connections.
            callbacks.candidate = [this, target](std::string json) {
                on_loop([this, json, target] {
                    signal::SignalResponse response;
                    response.mutable_trickle()->set_candidate_init(json);
                    response.mutable_trickle()->set_target(target);
                    send(response);
                });
            };
            observer = std::make_unique<PeerObserver>(std::move(callbacks));
            // The connection keeps a plain pointer to its observer, which is why the observers are
            // members and not locals.
            webrtc::PeerConnectionDependencies dependencies(observer.get());
            return engine->factory().CreatePeerConnectionOrError(config, std::move(dependencies)).MoveValue();
        };
        receiving = make(receiving_observer, signal::PUBLISHER);
        sending = make(sending_observer, signal::SUBSCRIBER);
    }

    // Lets go of the senders but keeps the cameras running for the next join. The flags are reset
    // too, since an offer that the old client never answered would otherwise hold back every offer
    // to the new one.
    void close_peers() {
        for (auto& p : participants)
            for (auto& t : p.tracks) t.sender = nullptr;
        if (receiving) receiving->Close();
        if (sending) sending->Close();
        receiving = nullptr;
        sending = nullptr;
        offering = false;
        offer_again = false;
    }

    // Keeps one offer under way at a time. If two tracks are published before the first answer,
    // the first starts an offer and the second only sets offer_again; the answer then starts one
    // more offer, which covers all that changed meanwhile.
    void offer_to_subscriber() {
        if (!sending) return;
        if (offering) {
            offer_again = true;
            return;
        }
        offering = true;
        offer_again = false;
        // The callbacks hold a reference of their own, so the connection stays alive until they
        // are done even if close_peers has let go of it.
        auto pc = sending;
        media_client::create_offer(*pc, false, [this, pc](media_client::DescriptionResult offer) {
            if (!offer) return;
            std::string sdp;
            (*offer)->ToString(&sdp);
            // The text was taken beforehand because the description is moved away here. The offer
            // is sent only after it was set locally.
            media_client::set_local(*pc, std::move(*offer), [this, sdp](std::string failed) {
                if (!failed.empty()) return;
                on_loop([this, sdp] {
                    signal::SignalResponse response;
                    response.mutable_offer()->set_type("offer");
                    response.mutable_offer()->set_sdp(sdp);
                    send(response);
                });
            });
        });
    }

    void on_client_answer(const std::string& sdp) {
        if (!sending) return;
        webrtc::SdpParseError error;
        auto answer = webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, sdp, &error);
        if (!answer) return;
        // The flag is cleared once the answer has been applied and not when it arrives, so a
        // waiting offer does not start in the middle of this exchange.
        media_client::set_remote(*sending, std::move(answer), [this](std::string) {
            on_loop([this] {
                offering = false;
                if (offer_again) offer_to_subscriber();
            });
        });
    }

    // Answers the client's offer in fixed steps: set it as remote, create the answer, set that
    // locally, then send it from the loop. A step that fails ends the chain and no answer goes
    // out.
    void on_client_offer(const std::string& sdp) {
        if (!receiving) return;
        {
            // Recorded before it is parsed, so a test can look at the text of an offer even when
            // no answer follows.
            std::lock_guard lock(observed_mutex);
            seen.offer_sdp = sdp;
        }
        webrtc::SdpParseError error;
        auto offer = webrtc::CreateSessionDescription(webrtc::SdpType::kOffer, sdp, &error);
        if (!offer) return;
        auto pc = receiving;
        media_client::set_remote(*pc, std::move(offer), [this, pc](std::string failed) {
            if (!failed.empty()) return;
            media_client::create_answer(*pc, [this, pc](media_client::DescriptionResult answer) {
                if (!answer) return;
                std::string text;
                (*answer)->ToString(&text);
                media_client::set_local(*pc, std::move(*answer), [this, text](std::string failed) {
                    if (!failed.empty()) return;
                    on_loop([this, text] {
                        signal::SignalResponse response;
                        response.mutable_answer()->set_type("answer");
                        response.mutable_answer()->set_sdp(text);
                        send(response);
                    });
                });
            });
        });
    }

    void add_sender(ScriptedParticipant& participant, ServerTrackState& track) {
        // Before a client has joined there is nothing to send on; on_client adds the tracks of all
        // participants when one comes.
        if (!sending) return;
        // Joins both sids into the stream's name, such as "PA_r1|TR_r2", so the name tells whose
        // track it is.
        const std::string stream = participant.info.sid() + "|" + track.info.sid();
        if (track.info.type() == signal::VIDEO) {
            auto video = engine->factory().CreateVideoTrack(track.info.sid(), track.camera.get());
            track.sender = sending->AddTrack(video, {stream}).MoveValue();
            // Lower the frame rate rather than the size while the bandwidth estimate ramps up,
            // so the client receives the size that was asked for.
            auto parameters = track.sender->GetParameters();
            parameters.degradation_preference = webrtc::DegradationPreference::MAINTAIN_RESOLUTION;
            track.sender->SetParameters(parameters);
        } else {
            auto source = engine->factory().CreateAudioSource(cricket::AudioOptions());
            auto audio = engine->factory().CreateAudioTrack(track.info.sid(), source.get());
            track.sender = sending->AddTrack(audio, {stream}).MoveValue();
        }
    }

    void on_request(const signal::SignalRequest& request) {
        switch (request.message_case()) {
            case signal::SignalRequest::kOffer: on_client_offer(request.offer().sdp()); break;
            case signal::SignalRequest::kAnswer: on_client_answer(request.answer().sdp()); break;
            case signal::SignalRequest::kTrickle: {
                // Picks the connection by the client's name for it: its subscriber is fed by
                // sending. Taken as a reference, it is null when no peers exist, and then the
                // candidate is dropped.
                auto& pc = request.trickle().target() == signal::SUBSCRIBER ? sending : receiving;
                if (pc)
                    if (auto candidate = media_client::candidate_from_json(request.trickle().candidate_init()))
                        pc->AddIceCandidate(candidate.get());
                break;
            }
            case signal::SignalRequest::kAddTrack: {
                const auto& add = request.add_track();
                // The sid is the key for all that follows, from mute messages to the tests'
                // look-ups. The track is recorded before the reply goes out, so a test that sees
                // it published also finds it in the map.
                const std::string sid = id("TR_c");
                {
                    std::lock_guard lock(observed_mutex);
                    seen.tracks[sid] = ClientTrack{add.cid(),          add.name(),        add.type(),
                                                   add.source(),       add.muted(),       add.disable_dtx(),
                                                   add.disable_red(),  add.layers_size(), add.width(),
                                                   add.height()};
                }
                signal::SignalResponse response;
                auto* published = response.mutable_track_published();
                // The cid is the client's own name for the track; sending it back lets the client
                // match the reply to its request.
                published->set_cid(add.cid());
                auto* info = published->mutable_track();
                info->set_sid(sid);
                info->set_name(add.name());
                info->set_type(add.type());
                info->set_source(add.source());
                info->set_muted(add.muted());
                send(response);
                break;
            }
            case signal::SignalRequest::kMute: {
                std::lock_guard lock(observed_mutex);
                // Each mute message is kept in order, even for a sid that is not known; only a
                // known track also changes its muted state.
                seen.mutes.emplace_back(request.mute().sid(), request.mute().muted());
                if (auto found = seen.tracks.find(request.mute().sid()); found != seen.tracks.end())
                    found->second.muted = request.mute().muted();
                break;
            }
            case signal::SignalRequest::kTrackSetting: {
                std::lock_guard lock(observed_mutex);
                for (const auto& sid : request.track_setting().track_sids())
                    seen.quality_requests.emplace_back(sid, request.track_setting().quality());
                break;
            }
            case signal::SignalRequest::kLeave: {
                std::lock_guard lock(observed_mutex);
                seen.client_left = true;
                break;
            }
            case signal::SignalRequest::kPingReq: {
                signal::SignalResponse response;
                // The client's own timestamp goes back to it with the reply.
                response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
                send(response);
                break;
            }
            default: break;
        }
    }

    // Takes over a new socket, either to resume the session or to start a new one. It runs only
    // for requests whose token the early handler accepted.
    void on_client(SoupServerMessage* message, SoupWebsocketConnection* connection) {
        GHashTable* query = nullptr;
        if (const char* text = g_uri_get_query(soup_server_message_get_uri(message)))
            query = g_uri_parse_params(text, -1, "&", G_URI_PARAMS_NONE, nullptr);
        const char* resume = query ? static_cast<const char*>(g_hash_table_lookup(query, "reconnect")) : nullptr;
        // A resume needs peer connections to go on with; without them the request is handled as a
        // new join. The text belongs to the table, so it is compared before the table is released.
        const bool resuming = resume && std::string(resume) == "1" && receiving;
        if (query) g_hash_table_unref(query);

        // Cuts the handlers of the old socket first, so a late message from it cannot reach the
        // new session.
        if (client) {
            g_signal_handlers_disconnect_by_data(client, this);
            g_object_unref(client);
        }
        // The handler's reference lasts only for its call, so one is taken here and given back
        // when the client is replaced, dropped or destroyed with the server.
        client = SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection));
        g_signal_connect(client, "message",
                         G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer me) {
                             gsize size = 0;
                             const void* data = g_bytes_get_data(bytes, &size);
                             signal::SignalRequest request;
                             if (request.ParseFromArray(data, static_cast<int>(size)))
                                 static_cast<Impl*>(me)->on_request(request);
                         }),
                         this);

        // A resume leaves peers, participants and tracks as they are and only confirms; the media
        // goes on over the same connections.
        if (resuming) {
            {
                std::lock_guard lock(observed_mutex);
                ++seen.resumes;
            }
            signal::SignalResponse response;
            response.mutable_reconnect();
            send(response);
            return;
        }
        // A new join starts with fresh connections. The join answer goes out before any offer, so
        // the client knows the participants and their tracks by the time the media is negotiated.
        close_peers();
        make_peers();
        {
            std::lock_guard lock(observed_mutex);
            ++seen.joins;
        }
        signal::SignalResponse response;
        auto* join = response.mutable_join();
        join->mutable_room()->set_sid("RM_test");
        join->mutable_room()->set_name("test-room");
        join->mutable_participant()->set_sid("PA_client");
        join->mutable_participant()->set_identity("client:device");
        join->mutable_participant()->set_name("Client");
        join->mutable_participant()->set_state(signal::ParticipantInfo::ACTIVE);
        for (const auto& p : participants) *join->add_other_participants() = p.info;
        join->set_ping_interval(2);
        join->set_ping_timeout(6);
        send(response);
        bool any = false;
        // All tracks are added first and then offered together, so ten tracks need one offer;
        // without tracks none is sent.
        for (auto& p : participants)
            for (auto& t : p.tracks) {
                add_sender(p, t);
                any = true;
            }
        if (any) offer_to_subscriber();
    }
};

// Waits for the setup on the loop, so url() holds its value by the time the constructor returns.
TestMediaServer::TestMediaServer(std::string accepted_token) : impl_(std::make_unique<Impl>()) {
    impl_->token = std::move(accepted_token);
    impl_->engine = MediaEngine::create(nullptr).value();
    impl_->loop = std::make_unique<LoopThread>("test-media-srv");
    impl_->on_loop_wait([this] {
        auto* d = impl_.get();
        d->server = soup_server_new(nullptr, nullptr);
        // Runs before the websocket handshake: the 401 set here ends the request, so a refused
        // client gets an HTTP error and no socket.
        soup_server_add_early_handler(
            d->server, "/rtc",
            +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer me) {
                auto* self = static_cast<Impl*>(me);
                // A missing or empty token is refused even when the server takes any token.
                const char* token = query ? static_cast<const char*>(g_hash_table_lookup(query, "access_token")) : nullptr;
                // "*" takes any token: the chat service signs a token of its own per user.
                if (!token || !*token || (self->token != "*" && self->token != token)) {
                    {
                        std::lock_guard lock(self->observed_mutex);
                        ++self->seen.refused;
                    }
                    soup_server_message_set_status(message, 401, nullptr);
                }
            },
            d, nullptr);
        soup_server_add_websocket_handler(
            d->server, "/rtc", nullptr, nullptr,
            +[](SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* connection,
                gpointer me) { static_cast<Impl*>(me)->on_client(message, connection); },
            d, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free one, so servers of parallel tests do not collide; the
        // real port is read back from the server's addresses. If listening fails, the url stays
        // empty.
        soup_server_listen_local(d->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        if (error) g_error_free(error);
        GSList* uris = soup_server_get_uris(d->server);
        if (uris) {
            d->url = "ws://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        }
    });
}

// Takes things down in order of use: first the socket, then the connections, then the cameras that
// fed them, all on the loop that owns them.
TestMediaServer::~TestMediaServer() {
    impl_->on_loop_wait([this] {
        auto* d = impl_.get();
        if (d->client) {
            g_signal_handlers_disconnect_by_data(d->client, d);
            g_object_unref(d->client);
            d->client = nullptr;
        }
        d->close_peers();
        for (auto& p : d->participants)
            for (auto& t : p.tracks)
                if (t.camera) t.camera->stop();
        d->participants.clear();
        soup_server_disconnect(d->server);
        g_object_unref(d->server);
    });
    // The loop goes before the observers and the engine, which its tasks use. The observers can go
    // now because the connections that pointed to them were closed and released above.
    impl_->loop.reset();
    impl_->receiving_observer.reset();
    impl_->sending_observer.reset();
    impl_->engine.reset();
}

std::string TestMediaServer::url() const { return impl_->url; }

// Before a join this only fills the list for the join answer; afterwards the client also gets an
// update.
void TestMediaServer::add_participant(const std::string& identity, const std::string& name) {
    impl_->on_loop_wait([=, this] {
        auto* d = impl_.get();
        ScriptedParticipant p;
        p.info.set_sid(d->id("PA_r"));
        p.info.set_identity(identity);
        p.info.set_name(name);
        p.info.set_state(signal::ParticipantInfo::ACTIVE);
        d->participants.push_back(p);
        d->send_update(p.info);
    });
}

void TestMediaServer::publish(const std::string& identity, signal::TrackSource source, int fps, int width,
                              int height) {
    impl_->on_loop_wait([=, this] {
        auto* d = impl_.get();
        auto* p = d->find(identity);
        // An unknown identity is ignored without an error, so a test must add the participant
        // first.
        if (!p) return;
        ServerTrackState track;
        // Camera and screen share are video with a pattern as their picture; every other source
        // becomes an audio track, for which fps and size have no effect.
        const bool video = source == signal::CAMERA || source == signal::SCREEN_SHARE;
        track.info.set_sid(d->id("TR_r"));
        track.info.set_type(video ? signal::VIDEO : signal::AUDIO);
        track.info.set_source(source);
        track.info.set_name(video ? "camera" : "microphone");
        if (video) track.camera = rtc::make_ref_counted<PatternVideoSource>(width, height, fps);
        *p->info.add_tracks() = track.info;
        p->tracks.push_back(track);
        d->send_update(p->info);
        // The stored element is passed and not the local copy, as add_sender writes the new sender
        // into it and later removal depends on finding it there.
        d->add_sender(*p, p->tracks.back());
        d->offer_to_subscriber();
    });
}

void TestMediaServer::remove_participant(const std::string& identity) {
    impl_->on_loop_wait([=, this] {
        auto* d = impl_.get();
        for (auto it = d->participants.begin(); it != d->participants.end(); ++it) {
            if (it->info.identity() != identity) continue;
            bool removed = false;
            // A track has a sender only if a client joined, and only a removed sender calls for a
            // new offer. The cameras stop in either case.
            for (auto& t : it->tracks) {
                if (t.sender && d->sending) {
                    d->sending->RemoveTrackOrError(t.sender);
                    removed = true;
                }
                if (t.camera) t.camera->stop();
            }
            it->info.set_state(signal::ParticipantInfo::DISCONNECTED);
            // The update is sent while the entry still exists, as it reads its description.
            d->send_update(it->info);
            d->participants.erase(it);
            if (removed) d->offer_to_subscriber();
            // The erase has made the iterator invalid, so the loop must end here.
            return;
        }
    });
}

void TestMediaServer::send_quality(const std::string& identity, signal::ConnectionQuality quality) {
    impl_->on_loop_wait([=, this] {
        auto* d = impl_.get();
        // The fixed sid is the one the join answer gives to the client.
        std::string sid = "PA_client";
        if (!identity.empty()) {
            auto* p = d->find(identity);
            if (!p) return;
            sid = p->info.sid();
        }
        signal::SignalResponse response;
        auto* update = response.mutable_connection_quality()->add_updates();
        update->set_participant_sid(sid);
        update->set_quality(quality);
        d->send(response);
    });
}

// Cuts the socket but keeps the peer connections, so a client that returns with reconnect=1 is
// resumed. Until then messages to it are dropped, as client is null.
void TestMediaServer::drop_socket() {
    impl_->on_loop_wait([this] {
        auto* d = impl_.get();
        if (!d->client) return;
        g_signal_handlers_disconnect_by_data(d->client, d);
        soup_websocket_connection_close(d->client, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
        g_object_unref(d->client);
        d->client = nullptr;
    });
}

void TestMediaServer::send_leave() {
    impl_->on_loop_wait([this] {
        signal::SignalResponse response;
        response.mutable_leave()->set_can_reconnect(false);
        response.mutable_leave()->set_action(signal::LeaveRequest::DISCONNECT);
        impl_->send(response);
    });
}

// Returns a copy, so the caller can keep and compare it while the loop goes on writing. The media
// counts in it are as old as the last wait_until round that got statistics.
Observed TestMediaServer::observed() {
    std::lock_guard lock(impl_->observed_mutex);
    return impl_->seen;
}

// Each round fetches the media counts, stores them and asks the predicate, with 100 ms between
// rounds. A round under way is finished, so a wait for slow statistics can run past the timeout.
bool TestMediaServer::wait_until(const std::function<bool(const Observed&)>& ready,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Shared with the callback, which may still come after this round gave up waiting; a
        // promise on the stack would be gone by then.
        auto packets = std::make_shared<std::promise<std::pair<std::uint64_t, std::uint64_t>>>();
        auto got = packets->get_future();
        bool asked = false;
        impl_->on_loop_wait([&] {
            // Without a client there are no statistics, and asked stays false so the round skips
            // the 2 s wait and still checks the predicate.
            if (!impl_->receiving) return;
            asked = true;
            impl_->receiving->GetStats(rtc::make_ref_counted<StatsCallback>(
                                           [packets](std::uint64_t audio, std::uint64_t video) {
                                               packets->set_value({audio, video});
                                           })
                                           .get());
        });
        if (asked && got.wait_for(std::chrono::seconds(2)) == std::future_status::ready) {
            std::lock_guard lock(impl_->observed_mutex);
            const auto [audio, video] = got.get();
            impl_->seen.audio_packets = audio;
            impl_->seen.video_frames = video;
        }
        // The predicate gets a copy and runs without the lock, so it may call observed() itself.
        if (ready(observed())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last check for a change made during the final pause; it also gives a timeout of 0 one
    // look at the state.
    return ready(observed());
}

}  // namespace halvoren::test_media_server

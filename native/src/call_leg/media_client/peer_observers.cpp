/*
 * Bridges the engine's observer interfaces to plain std::function callbacks and converts ICE
 * candidates to and from JSON. Peer events go through PeerObserver for as long as the connection
 * lives, while each description step gets a small ref-counted observer of its own that carries one
 * `done` callback. The create functions deliver a description, which the caller then passes to
 * set_local or sends on; the set functions deliver only an error text.
 */
#include "call_leg/media_client/peer_observers.hpp"

#include <api/set_local_description_observer_interface.h>
#include <api/set_remote_description_observer_interface.h>
#include <api/make_ref_counted.h>

#include <nlohmann/json.hpp>

namespace halvoren::media_client {

// The candidate belongs to the engine and is valid only during this call, so it is turned into
// text here before anything hops to another thread. Calling an empty std::function would throw,
// hence the check on the callback, as in the handlers below.
void PeerObserver::OnIceCandidate(const webrtc::IceCandidateInterface* candidate) {
    if (candidate && callbacks_.candidate) callbacks_.candidate(candidate_to_json(*candidate));
}

void PeerObserver::OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
    if (callbacks_.track) callbacks_.track(std::move(transceiver));
}

void PeerObserver::OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) {
    if (callbacks_.track_removed) callbacks_.track_removed(std::move(receiver));
}

void PeerObserver::OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) {
    if (callbacks_.state) callbacks_.state(state);
}

namespace {

class CreateObserver : public webrtc::CreateSessionDescriptionObserver {
public:
    explicit CreateObserver(DescriptionDone done) : done_(std::move(done)) {}
    // The engine hands over ownership with the raw pointer; wrapping it at once frees the
    // description even if `done_` ignores it.
    void OnSuccess(webrtc::SessionDescriptionInterface* description) override {
        done_(std::unique_ptr<webrtc::SessionDescriptionInterface>(description));
    }
    void OnFailure(webrtc::RTCError error) override { done_(std::unexpected(std::string(error.message()))); }

private:
    DescriptionDone done_;
};

class LocalObserver : public webrtc::SetLocalDescriptionObserverInterface {
public:
    explicit LocalObserver(StepDone done) : done_(std::move(done)) {}
    void OnSetLocalDescriptionComplete(webrtc::RTCError error) override {
        // An ok result becomes the empty string, which StepDone defines as success.
        done_(error.ok() ? std::string() : std::string(error.message()));
    }

private:
    StepDone done_;
};

class RemoteObserver : public webrtc::SetRemoteDescriptionObserverInterface {
public:
    explicit RemoteObserver(StepDone done) : done_(std::move(done)) {}
    void OnSetRemoteDescriptionComplete(webrtc::RTCError error) override {
        done_(error.ok() ? std::string() : std::string(error.message()));
    }

private:
    StepDone done_;
};

}  // namespace

// With `ice_restart` set, the offer carries fresh ICE credentials, so connectivity is negotiated
// anew on the same connection. The offer takes effect only once it is applied through set_local.
void create_offer(webrtc::PeerConnectionInterface& pc, bool ice_restart, DescriptionDone done) {
    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
    options.ice_restart = ice_restart;
    // The temporary reference lasts until the end of this statement; the engine takes its own
    // during the call and so keeps the observer until it has answered.
    pc.CreateOffer(rtc::make_ref_counted<CreateObserver>(std::move(done)).get(), options);
}

void create_answer(webrtc::PeerConnectionInterface& pc, DescriptionDone done) {
    pc.CreateAnswer(rtc::make_ref_counted<CreateObserver>(std::move(done)).get(),
                    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

// Takes the description over, so a caller that also has to send it must serialise it first.
void set_local(webrtc::PeerConnectionInterface& pc, std::unique_ptr<webrtc::SessionDescriptionInterface> d,
               StepDone done) {
    pc.SetLocalDescription(std::move(d), rtc::make_ref_counted<LocalObserver>(std::move(done)));
}

void set_remote(webrtc::PeerConnectionInterface& pc, std::unique_ptr<webrtc::SessionDescriptionInterface> d,
                StepDone done) {
    pc.SetRemoteDescription(std::move(d), rtc::make_ref_counted<RemoteObserver>(std::move(done)));
}

std::string candidate_to_json(const webrtc::IceCandidateInterface& candidate) {
    std::string line;
    candidate.ToString(&line);
    return nlohmann::json{{"candidate", line},
                          {"sdpMid", candidate.sdp_mid()},
                          {"sdpMLineIndex", candidate.sdp_mline_index()}}
        .dump();
}

std::unique_ptr<webrtc::IceCandidateInterface> candidate_from_json(const std::string& json) {
    // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
    // so ends in the null return below.
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("candidate") || !parsed["candidate"].is_string()) return nullptr;
    const std::string mid = parsed.value("sdpMid", std::string());
    // A missing or non-integer index falls back to 0: "sdpMLineIndex":"1" is a string and gives 0,
    // while a plain 1 gives 1.
    const int index = parsed.contains("sdpMLineIndex") && parsed["sdpMLineIndex"].is_number_integer()
                          ? parsed["sdpMLineIndex"].get<int>()
                          : 0;
    webrtc::SdpParseError error;
    // Also null when the engine cannot parse the candidate line; the details in `error` are
    // dropped.
    return std::unique_ptr<webrtc::IceCandidateInterface>(
        webrtc::CreateIceCandidate(mid, index, parsed["candidate"].get<std::string>(), &error));
}

}  // namespace halvoren::media_client

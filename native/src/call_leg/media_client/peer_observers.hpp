/*
 * Declares the callback side of a peer connection: a set of optional handlers for its events and
 * four one-shot steps of the offer and answer exchange. The steps return without a result, which
 * arrives later through `done`. State captured in a callback must therefore outlive the step, or
 * be checked when the callback runs.
 */
#pragma once
// Callback adapters over the media engine's peer-connection observers. Every callback runs on
// the engine's signalling thread; callers hop to their own thread from there.
#include <api/jsep.h>
#include <api/peer_connection_interface.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace halvoren::media_client {

// Any member may be left empty; the matching event is then ignored.
struct PeerCallbacks {
    std::function<void(std::string candidate_json)> candidate;
    std::function<void(rtc::scoped_refptr<webrtc::RtpTransceiverInterface>)> track;
    std::function<void(rtc::scoped_refptr<webrtc::RtpReceiverInterface>)> track_removed;
    std::function<void(webrtc::PeerConnectionInterface::PeerConnectionState)> state;
};

// The peer connection keeps only a plain pointer to its observer, so this object must outlive the
// connection it is given to.
class PeerObserver final : public webrtc::PeerConnectionObserver {
public:
    explicit PeerObserver(PeerCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
    // The base class declares this and the next two as pure virtual, so they need bodies even
    // though nothing here reacts to them.
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override;
    void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override;
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override;
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override;

private:
    PeerCallbacks callbacks_;
};

using DescriptionResult = std::expected<std::unique_ptr<webrtc::SessionDescriptionInterface>, std::string>;
using DescriptionDone = std::function<void(DescriptionResult)>;
using StepDone = std::function<void(std::string error)>;  // empty on success

// The description reaches `done` as a move-only value: the callback owns it and has to move it on,
// for example into set_local.
void create_offer(webrtc::PeerConnectionInterface& pc, bool ice_restart, DescriptionDone done);
void create_answer(webrtc::PeerConnectionInterface& pc, DescriptionDone done);
void set_local(webrtc::PeerConnectionInterface& pc, std::unique_ptr<webrtc::SessionDescriptionInterface> d,
               StepDone done);
void set_remote(webrtc::PeerConnectionInterface& pc, std::unique_ptr<webrtc::SessionDescriptionInterface> d,
                StepDone done);

// {"candidate","sdpMid","sdpMLineIndex"} as the signalling carries it, and back.
std::string candidate_to_json(const webrtc::IceCandidateInterface& candidate);
// Null when the text is not a JSON object or has no string under "candidate"; callers must check
// before use.
std::unique_ptr<webrtc::IceCandidateInterface> candidate_from_json(const std::string& json);

}  // namespace halvoren::media_client

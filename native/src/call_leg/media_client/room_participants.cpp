// The other participants: their tracks as the server lists them, the subscribed media matched to them, speakers and quality.
#include "call_leg/media_client/room_session.hpp"

namespace halvoren::media_client {

namespace ev = call_leg::room_event;

namespace {

// "participant sid|track sid" in the stream id names the publication of a subscribed track.
std::string track_sid_of(const webrtc::RtpReceiverInterface& receiver) {
    // The first stream id with a bar wins: "PA_1|TR_2" gives "TR_2". Without a bar the track's own
    // id is used, and a receiver without a track gives an empty string.
    for (const auto& id : receiver.stream_ids()) {
        const auto bar = id.find('|');
        if (bar != std::string::npos) return id.substr(bar + 1);
    }
    return receiver.track() ? receiver.track()->id() : std::string();
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk it while the loop adds or removes
// participants.
std::vector<std::shared_ptr<call_leg::RemoteParticipant>> RoomSession::remote_participants() const {
    std::lock_guard lock(remotes_mutex_);
    std::vector<std::shared_ptr<call_leg::RemoteParticipant>> all;
    for (const auto& [sid, participant] : remotes_) all.push_back(participant);
    return all;
}

// Gives null for an unknown sid. The lock ends with the call, so on_participants can take it again
// to insert or erase.
std::shared_ptr<RemoteParticipantState> RoomSession::participant_by_sid(const std::string& sid) const {
    std::lock_guard lock(remotes_mutex_);
    const auto found = remotes_.find(sid);
    return found == remotes_.end() ? nullptr : found->second;
}

// Applies a list of changes: participants it doesn't mention stay as they are. With announce
// false, as on_join passes it, joins and track changes are stored without events.
void RoomSession::on_participants(const google::protobuf::RepeatedPtrField<signal::ParticipantInfo>& infos,
                                  bool announce) {
    std::weak_ptr<RoomSession> weak = weak_from_this();
    // Publications keep this callback and may outlive the room or be used from another thread, so
    // it holds the room weakly and sends from the loop.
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
            // Nothing is known of this participant, so there is nobody to report as having left.
            if (!participant) continue;
            {
                std::lock_guard lock(remotes_mutex_);
                remotes_.erase(info.sid());
            }
            for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
                // The participant's subscriptions end before ParticipantLeft is emitted, so a
                // reader sees each TrackUnsubscribed first. Erasing them here also means that a
                // later on_remote_track_removed for the same track finds nothing and emits no
                // second event.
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
        // The old and new track lists are compared by sid. With A and B before and B and C in the
        // message, B keeps its publication object, C is added, and the missing A sets removed.
        auto before = participant->publication_map();
        std::map<std::string, std::shared_ptr<RemotePublication>> after;
        std::vector<std::shared_ptr<RemotePublication>> added;
        bool mute_changed = false;
        for (const auto& track : info.tracks()) {
            auto known = before.find(track.sid());
            if (known != before.end()) {
                // Compared before set_muted overwrites the old value. Keeping the known object
                // lets those who hold the publication see the new mute state.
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
        // Inserted after its info and publications are filled in, so remote_participants does not
        // hand out a half-built participant.
        if (is_new) {
            std::lock_guard lock(remotes_mutex_);
            remotes_.emplace(info.sid(), participant);
        }
        if (!announce) continue;
        if (is_new) emit(ev::ParticipantJoined{participant});
        for (const auto& publication : added) emit(ev::TrackPublished{participant, publication});
        if (removed) emit(ev::Other{"track_unpublished"});
        if (mute_changed) emit(ev::Other{"track_muted"});
        // Covers an update that changed neither tracks nor mute state, such as a new name.
        if (!is_new && added.empty() && !removed && !mute_changed) emit(ev::Other{"participant_updated"});
    }
    // Media can arrive before the message that lists its track, so newly listed publications are
    // tried against the waiting receivers.
    match_pending_tracks();
}

void RoomSession::on_remote_track(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) {
    auto receiver = transceiver->receiver();
    if (!receiver) return;
    // Parked first even when the publication is already known; match_pending_tracks then does all
    // the pairing, whichever of media and listing came first.
    unmatched_tracks_[track_sid_of(*receiver)] = receiver;
    match_pending_tracks();
}

// Pairs each waiting receiver with the publication of the same track sid. Receivers without an
// owner stay for the next call from on_participants or on_remote_track. The mutex covers just the
// search, so events are emitted without it.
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
        // The kind check is what makes the static_cast to the video interface valid; the other
        // branch takes the track as audio.
        if (track && track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
            remote = std::make_shared<RemoteVideoTrack>(
                rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get())));
        else if (track)
            remote = std::make_shared<RemoteAudioTrack>(
                rtc::scoped_refptr<webrtc::AudioTrackInterface>(static_cast<webrtc::AudioTrackInterface*>(track.get())));
        // A receiver that has no track leaves the waiting list without an event.
        if (remote) {
            subscriptions_[it->first] = Subscription{owner, publication, remote};
            emit(ev::TrackSubscribed{owner, publication, remote});
        }
        it = unmatched_tracks_.erase(it);
    }
}

// The track may still be waiting or already be matched, so both maps are cleared of it.
// TrackUnsubscribed is emitted for a matched track alone, since a waiting one was not announced
// with TrackSubscribed.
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
        // The local participant isn't in remotes_, so it is checked first; the event's flag tells
        // the two cases apart. A sid that matches neither is skipped.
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
    // One event per message, however many speakers it lists; readers find the new state on the
    // participants.
    emit(ev::Other{"active_speakers_changed"});
}

}  // namespace halvoren::media_client

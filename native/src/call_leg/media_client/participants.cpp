/*
 * Translates signalling values into the call leg's enums and holds the track and participant state
 * that the room's loop writes and other threads read. The locking getters return copies, so
 * nothing they hand out refers to guarded memory. Copying the publication map copies shared
 * pointers, not the publications, so a later mute still shows through an older snapshot.
 */
#include "call_leg/media_client/participants.hpp"

namespace halvoren::media_client {

// A value outside the four named ones counts as good, which is also what a participant starts
// with.
call_leg::ConnectionQuality quality_from_signal(signal::ConnectionQuality quality) {
    switch (quality) {
        case signal::EXCELLENT: return call_leg::ConnectionQuality::excellent;
        case signal::GOOD: return call_leg::ConnectionQuality::good;
        case signal::POOR: return call_leg::ConnectionQuality::poor;
        case signal::LOST: return call_leg::ConnectionQuality::lost;
        default: return call_leg::ConnectionQuality::good;
    }
}

call_leg::TrackSource source_from_signal(signal::TrackSource source) {
    switch (source) {
        case signal::CAMERA: return call_leg::TrackSource::camera;
        case signal::MICROPHONE: return call_leg::TrackSource::microphone;
        case signal::SCREEN_SHARE: return call_leg::TrackSource::screen_share;
        case signal::SCREEN_SHARE_AUDIO: return call_leg::TrackSource::screen_share_audio;
        default: return call_leg::TrackSource::unknown;
    }
}

// Everything but the mute flag is fixed here for the object's life. Any type other than VIDEO is
// taken as audio, which makes set_video_quality do nothing for it.
RemotePublication::RemotePublication(const signal::TrackInfo& info, QualityRequest request)
    : sid_(info.sid()),
      source_(source_from_signal(info.source())),
      kind_(info.type() == signal::VIDEO ? call_leg::TrackKind::video : call_leg::TrackKind::audio),
      request_(std::move(request)),
      muted_(info.muted()) {}

bool RemotePublication::is_muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

void RemotePublication::set_muted(bool muted) {
    std::lock_guard lock(mutex_);
    muted_ = muted;
}

// Takes no lock: `sid_` and `kind_` are const and `request_` is not reassigned after construction,
// so the callback runs on the caller's thread with the mutex free. Only high asks for HIGH; any
// other value asks for MEDIUM.
void RemotePublication::set_video_quality(call_leg::VideoQuality quality) {
    if (kind_ != call_leg::TrackKind::video || !request_) return;
    request_(sid_, quality == call_leg::VideoQuality::high ? signal::HIGH : signal::MEDIUM);
}

std::string BasicParticipant::sid() const {
    std::lock_guard lock(mutex_);
    return sid_;
}
std::string BasicParticipant::identity() const {
    std::lock_guard lock(mutex_);
    return identity_;
}
std::string BasicParticipant::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}
bool BasicParticipant::speaking() const {
    std::lock_guard lock(mutex_);
    return speaking_;
}
call_leg::ConnectionQuality BasicParticipant::quality() const {
    std::lock_guard lock(mutex_);
    return quality_;
}
// One lock covers the three strings, but a reader calling sid() and then identity() locks twice
// and may pair the old sid with the new identity.
void BasicParticipant::set_info(const std::string& sid, const std::string& identity, const std::string& name) {
    std::lock_guard lock(mutex_);
    sid_ = sid;
    identity_ = identity;
    name_ = name;
}
void BasicParticipant::set_speaking(bool speaking) {
    std::lock_guard lock(mutex_);
    speaking_ = speaking;
}
void BasicParticipant::set_quality(call_leg::ConnectionQuality quality) {
    std::lock_guard lock(mutex_);
    quality_ = quality;
}

std::vector<std::shared_ptr<call_leg::RemoteTrackPublication>> RemoteParticipantState::publications() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<call_leg::RemoteTrackPublication>> all;
    for (const auto& [sid, publication] : publications_) all.push_back(publication);
    return all;
}

std::shared_ptr<RemotePublication> RemoteParticipantState::publication(const std::string& sid) const {
    std::lock_guard lock(mutex_);
    const auto found = publications_.find(sid);
    return found == publications_.end() ? nullptr : found->second;
}

std::map<std::string, std::shared_ptr<RemotePublication>> RemoteParticipantState::publication_map() const {
    std::lock_guard lock(mutex_);
    return publications_;
}

// Swaps in a whole new map. Copying publication_map(), editing it and setting it back spans two
// locks, so an update made in between by another writer would be lost.
void RemoteParticipantState::set_publications(std::map<std::string, std::shared_ptr<RemotePublication>> p) {
    std::lock_guard lock(mutex_);
    publications_ = std::move(p);
}

}  // namespace halvoren::media_client

/*
 * Keeps thread-shared state for the local participant, the remote ones and their published tracks.
 * BasicParticipant holds the common fields and the mutex, and the two final classes join it to the
 * call leg's interfaces by forwarding. A remote participant adds a map of publications keyed by
 * track sid, guarded by that same mutex. Each publication has a lock of its own, so muting a track
 * does not hold up readers of its participant.
 */
#pragma once
// The room's participants as the signalling describes them. The room's loop writes them; the
// call leg reads them from any thread, so every field sits behind the object's own lock.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "call_leg/room.hpp"
#include "call_leg/media_client/signal.pb.h"

namespace halvoren::media_client {

call_leg::ConnectionQuality quality_from_signal(signal::ConnectionQuality quality);
call_leg::TrackSource source_from_signal(signal::TrackSource source);

// Asks the server for a video quality of a remote track; set by the room.
using QualityRequest = std::function<void(const std::string& track_sid, signal::VideoQuality quality)>;

// The sid, source and kind are const and so are read without the lock; only `muted_` changes and
// needs it. A quality change is not stored here but passed straight to the room's callback.
class RemotePublication final : public call_leg::RemoteTrackPublication {
public:
    RemotePublication(const signal::TrackInfo& info, QualityRequest request);
    std::string sid() const override { return sid_; }
    call_leg::TrackSource source() const override { return source_; }
    call_leg::TrackKind kind() const override { return kind_; }
    bool is_muted() const override;
    void set_muted(bool muted);
    void set_video_quality(call_leg::VideoQuality quality) override;

private:
    const std::string sid_;
    const call_leg::TrackSource source_;
    const call_leg::TrackKind kind_;
    // May be empty, in which case quality requests are dropped. It must stay unchanged after
    // construction, because it is called without the lock.
    QualityRequest request_;
    mutable std::mutex mutex_;
    bool muted_;
};

class BasicParticipant {
public:
    std::string sid() const;
    std::string identity() const;
    std::string name() const;
    bool speaking() const;
    call_leg::ConnectionQuality quality() const;
    void set_info(const std::string& sid, const std::string& identity, const std::string& name);
    void set_speaking(bool speaking);
    void set_quality(call_leg::ConnectionQuality quality);

protected:
    // Protected so that a derived class can guard its own fields with it. It is not recursive:
    // code holding it must not call sid(), name() or another locking method of the same object, or
    // it would deadlock.
    mutable std::mutex mutex_;

private:
    std::string sid_;
    std::string identity_;
    std::string name_;
    bool speaking_ = false;
    // Until the server's first report the link counts as good.
    call_leg::ConnectionQuality quality_ = call_leg::ConnectionQuality::good;
};

// The getters of BasicParticipant are not virtual and do not implement the interface by
// themselves, hence the forwarding. The qualified BasicParticipant::identity() matters: a plain
// identity() would call the override itself without end.
class LocalParticipantState final : public call_leg::Participant, public BasicParticipant {
public:
    std::string identity() const override { return BasicParticipant::identity(); }
    std::string name() const override { return BasicParticipant::name(); }
    bool is_speaking() const override { return speaking(); }
    call_leg::ConnectionQuality connection_quality() const override { return quality(); }
};

class RemoteParticipantState final : public call_leg::RemoteParticipant, public BasicParticipant {
public:
    std::string identity() const override { return BasicParticipant::identity(); }
    std::string name() const override { return BasicParticipant::name(); }
    bool is_speaking() const override { return speaking(); }
    call_leg::ConnectionQuality connection_quality() const override { return quality(); }
    std::vector<std::shared_ptr<call_leg::RemoteTrackPublication>> publications() const override;

    std::shared_ptr<RemotePublication> publication(const std::string& sid) const;
    // A copy with the concrete type, which unlike publications() gives access to set_muted.
    std::map<std::string, std::shared_ptr<RemotePublication>> publication_map() const;
    void set_publications(std::map<std::string, std::shared_ptr<RemotePublication>> publications);

private:
    std::map<std::string, std::shared_ptr<RemotePublication>> publications_;
};

}  // namespace halvoren::media_client

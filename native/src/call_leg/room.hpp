#pragma once
// The media-server client as the call leg uses it: a joined room, its participants, their
// track publications, and the local microphone track. Reads never wait; publish and close do.
// The client itself lives apart and implements these.
#include <asio.hpp>

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace halvoren::call_leg {

enum class ConnectionQuality { excellent, good, poor, lost };
enum class TrackSource { unknown, camera, microphone, screen_share, screen_share_audio };
enum class TrackKind { audio, video };

// A failure of the room. `text` reaches the page unchanged, so the client keeps the server
// address and the access token out of it.
struct RoomError {
    std::string text;
};

class LocalAudioTrack {
public:
    virtual ~LocalAudioTrack() = default;
    virtual bool is_muted() const = 0;
    virtual void set_muted(bool muted) = 0;
};

class LocalTrackPublication {
public:
    virtual ~LocalTrackPublication() = default;
    // Sets the published track's muted state too and tells the room.
    virtual void set_muted(bool muted) = 0;
};

class RemoteTrackPublication {
public:
    virtual ~RemoteTrackPublication() = default;
    virtual std::string sid() const = 0;
    virtual TrackSource source() const = 0;
    virtual TrackKind kind() const = 0;
    virtual bool is_muted() const = 0;
};

// A subscribed remote track; remote video forwarding reads its frames.
class RemoteTrack {
public:
    virtual ~RemoteTrack() = default;
    virtual TrackKind kind() const = 0;
};

class Participant {
public:
    virtual ~Participant() = default;
    virtual std::string identity() const = 0;
    virtual std::string name() const = 0;
    virtual bool is_speaking() const = 0;
    virtual ConnectionQuality connection_quality() const = 0;
};

class RemoteParticipant : public Participant {
public:
    // Every publication of the participant, subscribed or not, as a snapshot.
    virtual std::vector<std::shared_ptr<RemoteTrackPublication>> publications() const = 0;
};

struct AudioPublishOptions {
    TrackSource source = TrackSource::microphone;
    bool dtx = true;
    bool red = true;
};

class Room {
public:
    virtual ~Room() = default;
    virtual std::shared_ptr<Participant> local_participant() const = 0;
    // The others only, never the local participant; a snapshot in no fixed order.
    virtual std::vector<std::shared_ptr<RemoteParticipant>> remote_participants() const = 0;
    // Carries the track's current muted state into the room.
    virtual asio::awaitable<std::expected<std::shared_ptr<LocalTrackPublication>, RoomError>>
    publish_audio(std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) = 0;
    // Completes once the room has left; fails when it was closed already, among others.
    virtual asio::awaitable<std::expected<void, RoomError>> close() = 0;
};

}  // namespace halvoren::call_leg

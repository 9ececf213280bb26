#pragma once
// The media-server client as the call leg uses it: a joined room, its participants, their
// track publications, and the local microphone track. Reads never wait; publish and close do.
// The client itself lives apart and implements these.
#include <asio.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_leg/i420_buffer.hpp"
#include "call_leg/scale_to_fit.hpp"

namespace halvoren::call_leg {

enum class ConnectionQuality { excellent, good, poor, lost };
enum class TrackSource { unknown, camera, microphone, screen_share, screen_share_audio };
enum class TrackKind { audio, video };
// The quality in which the media server is asked to send a remote video track.
enum class VideoQuality { medium, high };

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

// A video track of the leg's own (camera, screen) over a source the leg pushes frames into.
class LocalVideoTrack {
public:
    virtual ~LocalVideoTrack() = default;
    virtual std::string name() const = 0;
};

class LocalTrackPublication {
public:
    virtual ~LocalTrackPublication() = default;
    // The track's id in the room; unpublishing goes by it.
    virtual std::string sid() const = 0;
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
    // Video only; an audio publication ignores it.
    virtual void set_video_quality(VideoQuality quality) = 0;
};

struct RemoteVideoFrame {
    std::shared_ptr<VideoBuffer> buffer;
    int rotation = 0;               // degrees
    std::int64_t timestamp_us = 0;  // as the media engine stamped it
};

// The decoded frames of a remote video track. It keeps only the newest unread frame, so a slow
// reader sees fresh pictures and never a growing queue. Detaches from the track when released.
class RemoteVideoFrames {
public:
    virtual ~RemoteVideoFrames() = default;
    // Waits for a frame; none once the track has ended. Abortable.
    virtual asio::awaitable<std::optional<RemoteVideoFrame>> next() = 0;
};

// A subscribed remote track; remote video forwarding reads its frames.
class RemoteTrack {
public:
    virtual ~RemoteTrack() = default;
    virtual TrackKind kind() const = 0;
    // A new frame stream bound to `ex`; null for an audio track.
    virtual std::shared_ptr<RemoteVideoFrames> open_frames(const asio::any_io_executor& ex) = 0;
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

struct VideoEncoding {
    std::uint64_t max_bitrate = 0;  // bit/s
    double max_framerate = 0;
};

struct VideoPublishOptions {
    TrackSource source = TrackSource::camera;
    bool simulcast = true;
    std::optional<VideoEncoding> encoding;  // none: the client's default
    std::optional<Size> size;                // the picture as sent; none: the largest the source sends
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
    virtual asio::awaitable<std::expected<std::shared_ptr<LocalTrackPublication>, RoomError>>
    publish_video(std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) = 0;
    // Stops sending the track with this sid and tells the room.
    virtual asio::awaitable<std::expected<void, RoomError>> unpublish(std::string sid) = 0;
    // Completes once the room has left; fails when it was closed already, among others.
    virtual asio::awaitable<std::expected<void, RoomError>> close() = 0;
};

}  // namespace halvoren::call_leg

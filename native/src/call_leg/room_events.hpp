#pragma once
// The room's stream of events, one reader, in order; and the way a room is joined.
#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "call_leg/room.hpp"

namespace halvoren::call_leg {

namespace room_event {
struct ParticipantJoined {
    std::shared_ptr<RemoteParticipant> participant;
};
struct ParticipantLeft {
    std::shared_ptr<RemoteParticipant> participant;
};
struct TrackSubscribed {
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<RemoteTrackPublication> publication;
    std::shared_ptr<RemoteTrack> track;
};
struct TrackUnsubscribed {
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<RemoteTrackPublication> publication;
};
struct TrackPublished {
    std::shared_ptr<RemoteParticipant> participant;
    std::shared_ptr<RemoteTrackPublication> publication;
};
struct ConnectionQualityChanged {
    std::string identity;
    bool is_local = false;
    ConnectionQuality quality = ConnectionQuality::good;
};
struct Reconnecting {};
struct Reconnected {};
struct Disconnected {};
// Any kind the leg only answers with a fresh participant list (mutes, speakers, ...).
struct Other {
    std::string kind;
};
}  // namespace room_event

using RoomEvent =
    std::variant<room_event::ParticipantJoined, room_event::ParticipantLeft, room_event::TrackSubscribed,
                 room_event::TrackUnsubscribed, room_event::TrackPublished,
                 room_event::ConnectionQualityChanged, room_event::Reconnecting, room_event::Reconnected,
                 room_event::Disconnected, room_event::Other>;

class RoomEvents {
public:
    virtual ~RoomEvents() = default;
    // The next event, or none once the stream has ended. Must stay abortable while it waits.
    virtual asio::awaitable<std::optional<RoomEvent>> next() = 0;
};

// An unbounded, thread-safe event stream: the media client pushes from its own threads.
class RoomEventChannel final : public RoomEvents {
public:
    explicit RoomEventChannel(const asio::any_io_executor& ex);
    void push(RoomEvent event);
    void end();
    asio::awaitable<std::optional<RoomEvent>> next() override;

private:
    std::mutex mutex_;
    std::deque<RoomEvent> queue_;
    bool ended_ = false;
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> wake_;
};

struct JoinedRoom {
    std::shared_ptr<Room> room;
    std::unique_ptr<RoomEvents> events;
};

// The media-server client's entry point. Subscribes remote tracks on its own.
class RoomConnector {
public:
    virtual ~RoomConnector() = default;
    virtual asio::awaitable<std::expected<JoinedRoom, RoomError>> connect(std::string url,
                                                                          std::string token) = 0;
};

}  // namespace halvoren::call_leg

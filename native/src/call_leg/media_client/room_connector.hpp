#pragma once
// The media-server client's entry point for the call leg: joins rooms on the engine that the
// platform audio layer opened, so the microphone track and the room share one engine.
#include <memory>

#include "call_leg/room_events.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_session.hpp"

namespace halvoren::media_client {

class EngineRoomConnector final : public call_leg::RoomConnector {
public:
    EngineRoomConnector(std::shared_ptr<EngineAudioInput> audio, RoomTimings timings = {});
    asio::awaitable<std::expected<call_leg::JoinedRoom, call_leg::RoomError>> connect(std::string url,
                                                                                      std::string token) override;

private:
    std::shared_ptr<EngineAudioInput> audio_;
    RoomTimings timings_;
};

}  // namespace halvoren::media_client

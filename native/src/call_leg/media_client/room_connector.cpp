#include "call_leg/media_client/room_connector.hpp"

namespace halvoren::media_client {

EngineRoomConnector::EngineRoomConnector(std::shared_ptr<EngineAudioInput> audio, RoomTimings timings)
    : audio_(std::move(audio)), timings_(timings) {}

asio::awaitable<std::expected<call_leg::JoinedRoom, call_leg::RoomError>> EngineRoomConnector::connect(
    std::string url, std::string token) {
    auto engine = audio_->current_engine();
    // A leg always opens the platform audio first; without it there is nothing to publish.
    if (!engine) co_return std::unexpected(call_leg::RoomError{"the media engine is not running"});
    auto executor = co_await asio::this_coro::executor;
    co_return co_await RoomSession::join(std::move(engine), std::move(url), std::move(token), executor, timings_);
}

}  // namespace halvoren::media_client

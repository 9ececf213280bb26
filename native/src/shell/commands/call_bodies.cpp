#include "shell/commands/call_bodies.hpp"

#include "call_leg/call_leg.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/mic_mute.hpp"
#include "call_leg/remote_video_handler.hpp"
#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_connector.hpp"

namespace halvoren::shell::commands {

namespace {

// Page events go through the bridge's hub, which queues and never waits.
class HubEmitter final : public call_leg::Emitter {
public:
    explicit HubEmitter(std::shared_ptr<framework::bridge::EventHub> hub) : hub_(std::move(hub)) {}
    void emit(std::string_view event, const nlohmann::json& payload) override { hub_->emit(std::string(event), payload); }

private:
    std::shared_ptr<framework::bridge::EventHub> hub_;
};

class ChannelFrames final : public call_leg::FramesSink {
public:
    explicit ChannelFrames(Channel channel) : channel_(std::move(channel)) {}
    // A page that went away drops its frames.
    void send(std::vector<std::uint8_t> message) override { (void)channel_.send_bytes(std::move(message)); }

private:
    Channel channel_;
};

}  // namespace

std::shared_ptr<call_leg::CallLeg> make_call_leg_state() {
    call_leg::CallLegServices services;
    services.room_handlers.push_back(std::make_shared<call_leg::RemoteVideoHandler>());
    // The microphone and the rooms share one media engine, made when a leg opens its audio.
    auto audio = std::make_shared<media_client::EngineAudioInput>(
        [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
    services.audio = audio;
    services.rooms = std::make_shared<media_client::EngineRoomConnector>(audio);
    return std::make_shared<call_leg::CallLeg>(std::move(services));
}

void add_call_bodies(ProgramBodies& bodies, std::shared_ptr<call_leg::CallLeg> state,
                     std::shared_ptr<framework::bridge::EventHub> events) {
    call_leg::AppHandle app{std::make_shared<HubEmitter>(std::move(events)), std::move(state)};
    bodies.call_open_microphone = [app] { return call_leg::call_open_microphone(app); };
    bodies.call_close = [app] { call_leg::call_close(*app.state); };
    bodies.call_set_mic = [app](bool enabled) -> asio::awaitable<void> {
        call_leg::call_set_mic(app, enabled);
        co_return;
    };
    bodies.call_connect = [app](std::string url, std::string token,
                                Channel frames) -> asio::awaitable<std::expected<void, Failure>> {
        auto sink = std::make_shared<ChannelFrames>(std::move(frames));
        auto joined = co_await call_leg::call_connect(app, std::move(url), std::move(token), sink);
        co_return joined;
    };
}

}  // namespace halvoren::shell::commands

/*
 * Wires the call commands to one shared call leg. First the leg is built from its services: room
 * handlers, camera, screen, audio, rooms and video, with pictures and a test pattern standing in
 * for capture devices in test builds. Then each command body is filled with a lambda holding a
 * handle to that leg and to an emitter for page events. Commands that produce pictures also wrap
 * the page's channel as a frame sink, so control goes from page to leg and frames come back
 * through the channel.
 */
#include "shell/commands/call_bodies.hpp"

#include <glib.h>

#include "call_leg/call_leg.hpp"
#include "call_leg/camera/open_camera.hpp"
#include "call_leg/camera/picture_camera.hpp"
#include "call_leg/camera_command.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/mic_mute.hpp"
#include "call_leg/remote_video_handler.hpp"
#include "call_leg/screen/portal_screen_opener.hpp"
#include "call_leg/screen_command.hpp"
#include "call_leg/tile_frame.hpp"
#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/media_client/local_video.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_connector.hpp"
#ifdef HALVOREN_TEST_BUILD
#include "shell/commands/tile_trace.hpp"
#endif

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

// Lets the call leg send frames without knowing about page channels. The results of both sends are
// dropped on purpose, so a failed delivery does not reach the sender.
class ChannelFrames final : public call_leg::FramesSink {
public:
    explicit ChannelFrames(Channel channel) : channel_(std::move(channel)) {}
    // A page that went away drops its frames; one that reads slowly gets the latest picture of each tile.
    void send(std::vector<std::uint8_t> message) override {
        // The key decides the route: a message with one is a tile that a newer tile of the same
        // key may replace, and a message without one is sent as plain bytes.
        if (auto key = call_leg::tile_frame_key(message)) {
#ifdef HALVOREN_TEST_BUILD
            // This must come before the send, which moves both the key and the message away.
            trace_tile(*key, message);
#endif
            (void)channel_.send_latest(std::move(*key), std::move(message));
        } else {
            (void)channel_.send_bytes(std::move(message));
        }
    }

private:
    Channel channel_;
};

}  // namespace

std::shared_ptr<call_leg::CallLeg> make_call_leg_state() {
    call_leg::CallLegServices services;
    services.room_handlers.push_back(std::make_shared<call_leg::RemoteVideoHandler>());
    services.room_handlers.push_back(std::make_shared<call_leg::ScreenYieldHandler>());
#ifdef HALVOREN_TEST_BUILD
    // Test machines have no camera: the test build plays folders of pictures under its data directory.
    call_leg::camera::CaptureSettings camera_settings;
    // With a user data directory of "/home/u/.local/share" this is
    // "/home/u/.local/share/halvoren-test-cameras".
    camera_settings.dir = std::string(g_get_user_data_dir()) + "/halvoren-test-cameras";
    services.camera =
        std::make_shared<call_leg::camera::V4l2CameraOpener>(call_leg::camera::picture_cameras(), camera_settings);
#else
    services.camera = std::make_shared<call_leg::camera::V4l2CameraOpener>(call_leg::camera::system_v4l2());
#endif
    // In an ordinary build these options keep their defaults.
    call_leg::screen::StreamOptions stream;
#ifdef HALVOREN_TEST_BUILD
    // The test build shows a test picture where the picked screen's PipeWire stream would be:
    // test machines have a portal to script but no screen to capture.
    stream.source = "videotestsrc is-live=true pattern=ball ! capsfilter caps=\"video/x-raw,width=1280,height=720,framerate=15/1\"";
#endif
    services.screen =
        std::make_shared<call_leg::screen::PortalScreenOpener>(call_leg::screen::Portal::create(), std::move(stream));
    // The microphone and the rooms share one media engine, made when a leg opens its audio.
    auto audio = std::make_shared<media_client::EngineAudioInput>(
        [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
    // Microphone, rooms and video maker must get this same object; separate ones would not share
    // an engine. The lambda above only describes how to make the PulseAudio device, so nothing is
    // opened here.
    services.audio = audio;
    services.rooms = std::make_shared<media_client::EngineRoomConnector>(audio);
    services.video = std::make_shared<media_client::EngineVideoMaker>(audio);
    return std::make_shared<call_leg::CallLeg>(std::move(services));
}

void add_call_bodies(ProgramBodies& bodies, std::shared_ptr<call_leg::CallLeg> state,
                     std::shared_ptr<framework::bridge::EventHub> events) {
    // Each lambda below copies this handle. The copies share ownership of the emitter and the leg,
    // which keeps both alive after this function returns.
    call_leg::AppHandle app{std::make_shared<HubEmitter>(std::move(events)), std::move(state)};
    // This body and call_close are plain functions that finish before they return, unlike the
    // coroutines around them.
    bodies.call_open_microphone = [app] { return call_leg::call_open_microphone(app); };
    bodies.call_close = [app] { call_leg::call_close(*app.state); };
    // The change is made without suspending; the co_return only gives the lambda the coroutine
    // type that the table asks for.
    bodies.call_set_mic = [app](bool enabled) -> asio::awaitable<void> {
        call_leg::call_set_mic(app, enabled);
        co_return;
    };
    // Parameters are taken by value because they then live in the coroutine's frame across the
    // co_await. The captured handle does not: it stays in the lambda, so the std::function holding
    // it must outlive every call in progress.
    bodies.call_connect = [app](std::string url, std::string token,
                                Channel frames) -> asio::awaitable<std::expected<void, Failure>> {
        auto sink = std::make_shared<ChannelFrames>(std::move(frames));
        auto joined = co_await call_leg::call_connect(app, std::move(url), std::move(token), sink);
        co_return joined;
    };
    bodies.call_set_camera = [app](bool enabled, Channel frames) -> asio::awaitable<std::expected<void, Failure>> {
        // Each call gets a new sink around the channel it was given, even when it switches the
        // camera off. Shared ownership lets the leg keep the sink after this coroutine has ended.
        auto sink = std::make_shared<ChannelFrames>(std::move(frames));
        auto answer = co_await call_leg::call_set_camera(app, enabled, sink);
        co_return answer;
    };
    bodies.call_set_screen_share = [app](bool enabled,
                                         Channel frames) -> asio::awaitable<std::expected<void, Failure>> {
        // Screen frames get a sink of their own, separate from those made for the camera and for
        // joining.
        auto sink = std::make_shared<ChannelFrames>(std::move(frames));
        auto answer = co_await call_leg::call_set_screen_share(app, enabled, sink);
        co_return answer;
    };
}

}  // namespace halvoren::shell::commands

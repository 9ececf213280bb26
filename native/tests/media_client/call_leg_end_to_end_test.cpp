// The call leg's commands over the real media client, the real sound layer (a private sound
// server) and the test media server: what the page would hear and see.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/call_leg.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/jpeg_decode.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_connector.hpp"
#include "call_leg/mic_mute.hpp"
#include "call_leg/remote_video_handler.hpp"
#include "framework/runtime.hpp"
#include "pulse_server.hpp"
#include "leg_test_support.hpp"
#include "test_media_server.hpp"

namespace halvoren::media_client {
namespace {

using namespace std::chrono_literals;
using test_media_server::Observed;
using test_media_server::TestMediaServer;

constexpr const char* token = "token-of-the-leg-call";

// Stands in for the page by recording events. The mutex is there because the leg may emit from its
// own threads while the test reads.
class PageEvents final : public call_leg::Emitter {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(mutex_);
        events_.emplace_back(std::string(event), payload);
    }
    // The payloads of `name`, in order.
    std::vector<nlohmann::json> named(std::string_view name) const {
        std::lock_guard lock(mutex_);
        std::vector<nlohmann::json> out;
        for (const auto& [event, payload] : events_)
            if (event == name) out.push_back(payload);
        return out;
    }
    // Searches the whole history, so a state counts even after a later one replaced it. To learn
    // the current state, take the last payload instead.
    bool has_state(const char* state) const {
        for (const auto& payload : named(call_leg::state_event))
            if (payload == state) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, nlohmann::json>> events_;
};

// Keeps the tile messages the page would get, under a lock for the same reason as PageEvents.
class PageFrames final : public call_leg::FramesSink {
public:
    void send(std::vector<std::uint8_t> message) override {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(std::chrono::steady_clock::now());
        messages_.push_back(std::move(message));
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }
    std::vector<std::uint8_t> last() const {
        std::lock_guard lock(mutex_);
        // Gives an empty message when no tile has come yet, since back() on an empty vector is
        // undefined.
        return messages_.empty() ? std::vector<std::uint8_t>{} : messages_.back();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> arrivals_;
    std::vector<std::vector<std::uint8_t>> messages_;
};

// One long scenario in which each step builds on the state left by the one before, so the order
// matters. Steps the rest depends on use ASSERT and end the test; the others use EXPECT.
TEST(CallLegEndToEnd, JoinsForwardsARemoteCameraAsTilesMutesResumesAndHearsTheLeave) {
    // Declared first and therefore destroyed last, after the server, the leg and the audio that
    // use the sound server.
    testing::PulseServer pulse;
    ASSERT_TRUE(pulse.running()) << "the private sound server did not start";
    TestMediaServer server{token};

    auto audio = std::make_shared<EngineAudioInput>(
        [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
    // The services and the room connector share one audio input, and the test keeps its own
    // pointer to see at the end whether the engine has gone.
    call_leg::CallLegServices services{audio, std::make_shared<EngineRoomConnector>(audio),
                                       {std::make_shared<call_leg::RemoteVideoHandler>()}};
    auto page = std::make_shared<PageEvents>();
    call_leg::AppHandle app{page, std::make_shared<call_leg::CallLeg>(std::move(services))};
    auto frames = std::make_shared<PageFrames>();

    // The microphone is opened before connecting, so its audio can flow as soon as the leg has
    // joined.
    ASSERT_TRUE(call_leg::call_open_microphone(app));
    const auto answer = testing::connect_leg(app, server.url(), token, frames);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_TRUE(page->has_state("connected"));
    // Waiting for more than 20 packets shows a running stream and not just a first packet.
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.audio_packets > 20; }))
        << "the microphone's audio did not reach the server";

    server.add_participant("u2:laptop", "Second");
    server.publish("u2:laptop", signal::CAMERA, 30);
    // The publish call only starts the video; a tile arrives after subscribing, decoding and JPEG
    // encoding on other threads, hence the wait.
    ASSERT_TRUE(testing::eventually([&] { return frames->count() > 0; })) << "no tile arrived";
    const auto first = frames->last();
    ASSERT_GT(first.size(), 10u);
    // A tile message is one length byte, the participant's identity and then the JPEG. "u2:laptop"
    // has 9 characters, so the identity fills bytes 1 to 9 and the picture starts at byte 10,
    // which is why more than 10 bytes were required above.
    EXPECT_EQ(std::string(first.begin() + 1, first.begin() + 1 + first[0]), "u2:laptop");
    auto picture = call_leg::decode_jpeg_rgba(std::span(first).subspan(1u + first[0]));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, 320u);
    EXPECT_EQ(picture->height, 180u);

    // The camera sends 30 frames a second; tiles go at most every 66 ms, so about 15 a second
    // (fewer when a frame comes a little early and the next one is taken).
    const auto before = frames->count();
    std::this_thread::sleep_for(3s);
    // Counting over three seconds evens out single late frames: 45 tiles make 15 a second. Without
    // the limit the camera's 30 a second would come through and break the upper bound, while the
    // lower bound leaves room for a slow machine.
    const double per_second = static_cast<double>(frames->count() - before) / 3.0;
    EXPECT_GT(per_second, 8.0);
    EXPECT_LT(per_second, 16.5);
    RecordProperty("tiles_per_second", std::to_string(per_second));
    EXPECT_TRUE(server.wait_until([](const Observed& o) {
        // Asks whether high quality was requested at some time, so earlier requests for a lower
        // one do no harm.
        for (const auto& [sid, quality] : o.quality_requests)
            if (quality == signal::HIGH) return true;
        return false;
    })) << "the one remote camera was not asked for in high quality";
    const auto participants = page->named(call_leg::participants_event);
    ASSERT_FALSE(participants.empty());
    // The last participants event is the current list, and it must name the one who joined later.
    EXPECT_NE(participants.back().dump().find("u2:laptop"), std::string::npos) << participants.back().dump();

    call_leg::call_set_mic(app, false);
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return !o.mutes.empty(); }));
    // The server records whether the track is muted, the opposite of the argument: call_set_mic
    // with false gives true here.
    EXPECT_TRUE(server.observed().mutes.back().second);
    call_leg::call_set_mic(app, true);
    // Waits for a count of exactly two, one message for each switch, before reading the last one.
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.mutes.size() == 2; }));
    EXPECT_FALSE(server.observed().mutes.back().second);

    server.drop_socket();
    // The history is enough here, because no "reconnecting" was expected earlier in the scenario.
    EXPECT_TRUE(testing::eventually([&] { return page->has_state("reconnecting"); }));
    // Has to look at the last state: "connected" has been in the history since the join, so
    // has_state would be true at once and prove nothing.
    EXPECT_TRUE(testing::eventually([&] { return page->named(call_leg::state_event).back() == "connected"; }))
        << "the leg did not come back after the dropped socket";

    // This time the server ends the call itself, so the leg has to end in "disconnected" and not
    // merely lose its socket.
    server.send_leave();
    EXPECT_TRUE(testing::eventually([&] { return page->has_state("disconnected"); }));
    call_leg::call_close(*app.state);
    // The close runs in the background; the engine goes with the last of the leg's room and audio.
    EXPECT_TRUE(testing::eventually([&] { return audio->current_engine() == nullptr; })) << "the closed leg was not released";
}

}  // namespace
}  // namespace halvoren::media_client

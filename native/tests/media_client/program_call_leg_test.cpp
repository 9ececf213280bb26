// The call-leg state the program starts with: its microphone is the sound server's and its
// rooms are the media client's, so the commands work without anything else plugged in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "call_leg/call_leg.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "framework/runtime.hpp"
#include "pulse_server.hpp"
#include "shell/commands/call_bodies.hpp"
#include "leg_test_support.hpp"
#include "test_media_server.hpp"

namespace halvoren::media_client {
namespace {

using namespace std::chrono_literals;

// Any non-empty text will do here: the server is built with it and accepts a join only with the
// same value.
constexpr const char* token = "token-of-the-program-call";

// Keeps the state events of a leg in the order they came. Events may be emitted on the runtime's
// threads while the test thread reads, so both sides take the mutex and states() hands out a copy.
class QuietPage final : public call_leg::Emitter {
public:
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(mutex_);
        // The payload is read as a string for state events alone, because get<std::string>()
        // throws when the JSON value has another type.
        if (event == call_leg::state_event) states_.push_back(payload.get<std::string>());
    }
    std::vector<std::string> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> states_;
};

class CountedFrames final : public call_leg::FramesSink {
public:
    void send(std::vector<std::uint8_t> message) override {
        std::lock_guard lock(mutex_);
        // The first byte is the key's length and the key follows it: for "u7:desk" message[0] is 7
        // and the key fills bytes 1 to 7. A message counts only when something follows the key, so
        // here it needs at least 9 bytes.
        if (!message.empty() && message.size() > 1u + message[0])
            keys_.emplace_back(message.begin() + 1, message.begin() + 1 + message[0]);
    }
    std::vector<std::string> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> keys_;
};

// The remote camera is set up before the join, so the server lists it in its join answer and
// offers its track right after.
TEST(ProgramCallLeg, OpensTheSoundServersMicrophoneJoinsAndForwardsRemoteVideo) {
    testing::PulseServer pulse;
    ASSERT_TRUE(pulse.running()) << "the private sound server did not start";
    test_media_server::TestMediaServer server{token};
    server.add_participant("u7:desk", "Seventh");
    server.publish("u7:desk", signal::CAMERA, 15);

    auto page = std::make_shared<QuietPage>();
    call_leg::AppHandle app{page, shell::commands::make_call_leg_state()};
    auto frames = std::make_shared<CountedFrames>();
    ASSERT_TRUE(call_leg::call_open_microphone(app));
    const auto answer = testing::connect_leg(app, server.url(), token, frames);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // The whole list is compared, so a state emitted before or after "connected" up to this point
    // fails the test too.
    EXPECT_EQ(page->states(), std::vector<std::string>{"connected"});
    EXPECT_TRUE(server.wait_until([](const test_media_server::Observed& o) { return o.audio_packets > 10; }));
    ASSERT_TRUE(testing::eventually([&] { return !frames->keys().empty(); })) << "no tile of the remote camera";
    EXPECT_EQ(frames->keys().front(), "u7:desk");

    call_leg::call_close(*app.state);
    EXPECT_TRUE(server.wait_until([](const test_media_server::Observed& o) { return o.client_left; }));
    // The media engine goes with the last of the closed leg's room and audio.
    auto audio = std::dynamic_pointer_cast<EngineAudioInput>(app.state->services().audio);
    ASSERT_TRUE(audio);
    // Polled rather than checked once, so the engine may go a little later than call_close
    // returns.
    EXPECT_TRUE(testing::eventually([&] { return audio->current_engine() == nullptr; }));
}

TEST(ProgramCallLeg, WithoutASoundServerTheMicrophoneIsMissing) {
    // Nothing listens there, and the library may not start a server of its own.
    char dir[] = "/tmp/halvoren-no-pulse-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string nowhere = std::string("unix:") + dir + "/native";
    // Overwrites an address that an earlier PulseServer left in this process, as its destructor
    // does not unset the variable.
    setenv("PULSE_SERVER", nowhere.c_str(), 1);
    call_leg::AppHandle app{std::make_shared<QuietPage>(), shell::commands::make_call_leg_state()};
    const auto opened = call_leg::call_open_microphone(app);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), call_leg::no_microphone);
    unsetenv("PULSE_SERVER");
    // rmdir removes only an empty directory, which this one still is as long as no socket was made
    // in it.
    rmdir(dir);
}

}  // namespace
}  // namespace halvoren::media_client

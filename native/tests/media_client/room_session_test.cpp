// The media-server client against the test media server, end to end: a private sound server
// feeds the microphone, the engine encodes and sends it, and the server's camera arrives here
// as decoded frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/media_client/local_video.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/remote_video.hpp"
#include "call_leg/media_client/room_connector.hpp"
#include "pulse_server.hpp"
#include "room_test_support.hpp"
#include "test_media_server.hpp"

namespace halvoren::media_client {
namespace {

using namespace std::chrono_literals;
namespace ev = call_leg::room_event;
using test_media_server::Observed;
using test_media_server::TestMediaServer;

constexpr const char* token = "token-of-the-test-call";

// Gives each test a sound server, a media server and an opened microphone track, none of them
// joined yet. A test calls join() first and publish_mic() after it, since publishing needs the
// room.
class RoomSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pulse.running()) << "the private sound server did not start";
        // The engine is handed a factory for the audio device, so it records from the sound server
        // that the PulseServer member put into the environment before SetUp ran.
        audio = std::make_shared<EngineAudioInput>(
            [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
        auto opened = audio->open();
        ASSERT_TRUE(opened.has_value());
        platform = std::move(*opened);
        ASSERT_GT(platform->recording_device_count(), 0);
        mic = platform->create_device_track("microphone");
        ASSERT_TRUE(mic);
    }

    // Joins the test server's room; fails the test when it cannot.
    call_leg::JoinedRoom join(RoomTimings timings = {}) {
        EngineRoomConnector connector(audio, timings);
        // The result has two layers: an empty optional means that the coroutine did not end within
        // the runner's limit, and an unexpected value inside it is the connector's own error. The
        // connector itself ends with this call, while the room goes on being used.
        auto joined = runner.run(connector.connect(server.url(), token));
        EXPECT_TRUE(joined.has_value());
        if (!joined || !*joined) {
            ADD_FAILURE() << (joined ? (*joined).error().text : "no answer");
            // An empty JoinedRoom has a null room, so each test asserts on joined.room before it
            // goes on; ADD_FAILURE alone does not stop the caller.
            return {};
        }
        return std::move(**joined);
    }

    // Publishes the fixture's shared track, so a mute set on mic before this call goes along with
    // the publication. Returns null after a failure, which callers must assert on.
    std::shared_ptr<call_leg::LocalTrackPublication> publish_mic(call_leg::Room& room) {
        auto published = runner.run(room.publish_audio(mic, call_leg::AudioPublishOptions{}));
        if (!published || !*published) {
            ADD_FAILURE() << "the microphone was not published";
            return nullptr;
        }
        return **published;
    }

    // Members are destroyed in reverse order: the track, the platform audio and the engine input
    // go first, then the runner's threads, the media server and last the sound server. The sound
    // server must also come first, as its constructor sets the variables that audio->open() relies
    // on.
    testing::PulseServer pulse;
    TestMediaServer server{token};
    testing::CoroutineRunner runner;
    std::shared_ptr<EngineAudioInput> audio;
    std::unique_ptr<call_leg::PlatformAudio> platform;
    std::shared_ptr<call_leg::LocalAudioTrack> mic;
};

TEST_F(RoomSessionTest, JoinsPublishesTheMicrophoneAndTheServerReceivesItsAudio) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    EXPECT_EQ(joined.room->local_participant()->identity(), "client:device");
    EXPECT_EQ(joined.room->local_participant()->name(), "Client");
    ASSERT_TRUE(publish_mic(*joined.room));

    // More than 50 packets shows a running stream and not just a connection that opened. The count
    // comes from the server's receiving peer connection, so it covers what crossed the network.
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.audio_packets > 50; }))
        << "audio packets seen: " << server.observed().audio_packets;
    const Observed seen = server.observed();
    // The map is keyed by the sid that the server gave the track; with exactly one entry, begin()
    // is the microphone.
    ASSERT_EQ(seen.tracks.size(), 1u);
    const auto& track = seen.tracks.begin()->second;
    EXPECT_EQ(track.name, "microphone");
    EXPECT_EQ(track.type, signal::AUDIO);
    EXPECT_EQ(track.source, signal::MICROPHONE);
    EXPECT_FALSE(track.muted);
    EXPECT_FALSE(track.disable_dtx);
    EXPECT_FALSE(track.disable_red);
    // The add-track request and the offer are checked apart: the flag says that DTX is not
    // disabled, while this line shows that the codec settings in the SDP ask for it.
    EXPECT_NE(seen.offer_sdp.find("usedtx=1"), std::string::npos) << seen.offer_sdp;
}

// Covers the muted state at publication, which travels in the add-track request, and later
// changes, which travel as mute messages of their own.
TEST_F(RoomSessionTest, AMutedMicrophoneJoinsMutedAndMuteChangesReachTheServer) {
    mic->set_muted(true);
    auto joined = join();
    ASSERT_TRUE(joined.room);
    auto publication = publish_mic(*joined.room);
    ASSERT_TRUE(publication);
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.tracks.size() == 1; }));
    EXPECT_TRUE(server.observed().tracks.begin()->second.muted);

    publication->set_muted(false);
    EXPECT_FALSE(mic->is_muted());
    // Waiting for the first message before the next change gives the two mutes a known order, so
    // mutes[0] is the unmute and mutes[1] the mute.
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.mutes.size() == 1; }));
    publication->set_muted(true);
    EXPECT_TRUE(mic->is_muted());
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.mutes.size() == 2; }));
    const auto mutes = server.observed().mutes;
    EXPECT_FALSE(mutes[0].second);
    EXPECT_TRUE(mutes[1].second);
    // Each entry pairs a sid with its state; the sid must be the one the server handed out for
    // this track.
    EXPECT_EQ(mutes[0].first, server.observed().tracks.begin()->first);
}

// Follows a camera from the announcement to decoded pictures. wait_for drops the events it passes
// over, so the waits must keep the order in which joined, published and subscribed arrive.
TEST_F(RoomSessionTest, ARemoteCameraArrivesAsDecodedFramesAtItsOwnRate) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    ASSERT_TRUE(publish_mic(*joined.room));
    server.add_participant("u2:laptop", "Second");
    auto arrived = runner.wait_for<ev::ParticipantJoined>(*joined.events);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->participant->identity(), "u2:laptop");

    server.publish("u2:laptop", signal::CAMERA, 15);
    auto published = runner.wait_for<ev::TrackPublished>(*joined.events);
    ASSERT_TRUE(published);
    EXPECT_EQ(published->publication->source(), call_leg::TrackSource::camera);
    auto subscribed = runner.wait_for<ev::TrackSubscribed>(*joined.events);
    ASSERT_TRUE(subscribed);
    EXPECT_EQ(subscribed->participant->identity(), "u2:laptop");
    EXPECT_EQ(subscribed->publication->sid(), published->publication->sid());
    // The event carries the general track type; the cast both checks that this is a video track
    // and opens the way to open_frames.
    auto video = std::dynamic_pointer_cast<RemoteVideoTrack>(subscribed->track);
    ASSERT_TRUE(video);

    auto stream = video->open_frames(runner.executor());
    // The first frame may wait for a key frame; count from there.
    auto first = runner.run(stream->next());
    ASSERT_TRUE(first && *first);
    // The exact size can be expected because the server's sender keeps its resolution and lowers
    // the frame rate instead when bandwidth is short.
    EXPECT_EQ((**first).buffer->width(), 320u);
    EXPECT_EQ((**first).buffer->height(), 180u);
    auto i420 = (**first).buffer->to_i420();
    ASSERT_TRUE(i420);
    EXPECT_EQ(i420->width(), 320u);

    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 3s) {
        // The 2 s limit makes a stalled stream fail here soon; the default would wait 15 s for a
        // single frame.
        auto frame = runner.run(stream->next(), 2s);
        ASSERT_TRUE(frame && *frame);
        ++frames;
    }
    // Divides by the time really spent, as the last frame can end the loop a little after 3 s.
    // About 45 frames in 3 s give 15 a second; the bounds of 10 and 20 leave room for a busy
    // machine.
    const double per_second = frames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(per_second, 10.0);
    EXPECT_LT(per_second, 20.0);

    auto publications = joined.room->remote_participants().front()->publications();
    ASSERT_EQ(publications.size(), 1u);
    EXPECT_FALSE(publications.front()->is_muted());
}

TEST_F(RoomSessionTest, QualityOfTheLocalAndRemoteParticipantsIsReported) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    server.add_participant("u3", "Third");
    // An empty identity stands for the client itself, which the server turns into the sid from its
    // join answer.
    server.send_quality("", signal::EXCELLENT);
    // The join of "u3" may be queued ahead of this event; wait_for skips it.
    auto local = runner.wait_for<ev::ConnectionQualityChanged>(*joined.events);
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->is_local);
    EXPECT_EQ(local->quality, call_leg::ConnectionQuality::excellent);
    EXPECT_EQ(joined.room->local_participant()->connection_quality(), call_leg::ConnectionQuality::excellent);

    server.send_quality("u3", signal::LOST);
    auto remote = runner.wait_for<ev::ConnectionQualityChanged>(*joined.events);
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->is_local);
    EXPECT_EQ(remote->identity, "u3");
    EXPECT_EQ(remote->quality, call_leg::ConnectionQuality::lost);
}

// Only the signalling socket is cut. The server keeps its peer connections, so the client can take
// up the same session again.
TEST_F(RoomSessionTest, ADroppedSocketIsResumedAndTheMicrophoneKeepsFlowing) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    ASSERT_TRUE(publish_mic(*joined.room));
    ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.audio_packets > 10; }));

    server.drop_socket();
    ASSERT_TRUE(runner.wait_for<ev::Reconnecting>(*joined.events));
    ASSERT_TRUE(runner.wait_for<ev::Reconnected>(*joined.events));
    // One resume and still one join show that the client did not fall back to a full join, which
    // would have replaced the server's peer connections.
    EXPECT_EQ(server.observed().resumes, 1);
    EXPECT_EQ(server.observed().joins, 1);
    const auto before = server.observed().audio_packets;
    EXPECT_TRUE(server.wait_until([before](const Observed& o) { return o.audio_packets > before + 20; }));
}

TEST_F(RoomSessionTest, TheServersLeaveDisconnectsAndEndsTheEvents) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    server.send_leave();
    ASSERT_TRUE(runner.wait_for<ev::Disconnected>(*joined.events));
    auto after = runner.run(joined.events->next(), 5s);
    // The outer optional tells whether next() ended within 5 s, the inner one whether it brought
    // an event. The stream's end is a value outside and nothing inside.
    ASSERT_TRUE(after.has_value()) << "the stream did not end";
    EXPECT_FALSE(after->has_value());
}

TEST_F(RoomSessionTest, ClosingLeavesTheRoomOnceAndASecondCloseFails) {
    auto joined = join();
    ASSERT_TRUE(joined.room);
    auto closed = runner.run(joined.room->close());
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->has_value());
    EXPECT_TRUE(server.wait_until([](const Observed& o) { return o.client_left; }));
    // A second close must end with an error in the result, and neither hang nor report success.
    auto again = runner.run(joined.room->close());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->has_value());
}

struct JoinFailure {
    const char* name;
    std::string url;       // "{server}" is the test server's address
    std::string token;
    std::string expected;  // the start of the error text
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const JoinFailure& c, std::ostream* out) { *out << c.name; }

class RoomJoinFailureTest : public RoomSessionTest, public ::testing::WithParamInterface<JoinFailure> {};

TEST_P(RoomJoinFailureTest, FailsWithATextFreeOfTheAddressAndTheToken) {
    const JoinFailure& c = GetParam();
    std::string url = c.url;
    // The test server's port is known only at run time, so the table holds a placeholder; 8 is the
    // length of "{server}".
    if (const auto at = url.find("{server}"); at != std::string::npos) url.replace(at, 8, server.url());
    // The join gives up after 3 s, well inside the runner's 15 s, so what ends the wait is the
    // connector's own error and not an empty optional.
    EngineRoomConnector connector(audio, RoomTimings{.join_timeout = 3s});
    auto joined = runner.run(connector.connect(url, c.token));
    ASSERT_TRUE(joined.has_value());
    ASSERT_FALSE(joined->has_value());
    const std::string text = joined->error().text;
    EXPECT_TRUE(text.starts_with(c.expected)) << text;
    EXPECT_EQ(text.find(c.token), std::string::npos) << text;
    // Every address in the table is on this host, so one search covers the test server's too.
    EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoomJoinFailureTest,
    ::testing::Values(JoinFailure{"WrongToken", "{server}", "not-the-token", "the media server refused the access token"},
                      JoinFailure{"NoServer", "ws://127.0.0.1:9", "secret-9", "could not reach the media server"},
                      JoinFailure{"OtherScheme", "ftp://127.0.0.1:9", "secret-ftp", "the media server address is not valid"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pushes grey frames into a source at 15 a second until released.
class FramePump {
public:
    FramePump(std::shared_ptr<call_leg::VideoSource> source, std::uint32_t width, std::uint32_t height)
        : thread_([this, source, width, height] {
              auto buffer = call_leg::I420Buffer::create(width, height);
              // A pause of 66 ms gives 1000 / 66, about 15 frames a second, less the time that
              // capture takes.
              while (!stop_) {
                  source->capture({buffer, 0, 0});
                  std::this_thread::sleep_for(66ms);
              }
          }) {}
    // The flag must be set before the join, or the loop would not end and the join would block.
    ~FramePump() {
        stop_ = true;
        thread_.join();
    }

private:
    // Declared before thread_, so the flag is initialised before the thread starts to read it.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

TEST_F(RoomSessionTest, PublishesOwnVideoThatTheServerDecodesAndUnpublishesIt) {
    struct Row {
        const char* name;
        call_leg::VideoPublishOptions options;
        bool screencast;
        signal::TrackSource source;
        int layers;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Each row gives the options to publish with and what the server should see in the add-track
    // request. Simulcast announces 3 layers, the screen shares 1.
    const std::vector<Row> rows = {
        {"camera, simulcast", {call_leg::TrackSource::camera, true, {}}, false, signal::CAMERA, 3, 1280, 720},
        {"screen, one layer", {call_leg::TrackSource::screen_share, false, call_leg::VideoEncoding{5'000'000, 15.0}},
         true, signal::SCREEN_SHARE, 1, 2560, 1440},
        {"screen announced at the size it sends",
         {call_leg::TrackSource::screen_share, false, call_leg::VideoEncoding{5'000'000, 15.0}, call_leg::Size{640, 360}},
         true, signal::SCREEN_SHARE, 1, 640, 360},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto joined = join();
        ASSERT_TRUE(joined.room);
        EngineVideoMaker maker(audio);
        // The height follows from 16:9: 1280 * 9 / 16 is 720, 2560 gives 1440 and 640 gives 360,
        // the same as the row's expected height.
        auto video = maker.make(row.screencast ? "screen" : "camera", {row.width, row.width * 9 / 16}, row.screencast);
        ASSERT_TRUE(video) << video.error();
        // The frames are 640 by 360 in every row, so the larger sizes the server is told cannot
        // come from the frames.
        FramePump pump(video->source, 640, 360);
        auto published = runner.run(joined.room->publish_video(video->track, row.options));
        ASSERT_TRUE(published && *published) << (published ? (*published).error().text : "no answer");
        const std::string sid = (**published)->sid();
        // Each row joins afresh and the server makes new peer connections for it, so the decoded
        // count starts over.
        ASSERT_TRUE(server.wait_until([](const Observed& o) { return o.video_frames > 5; }))
            << "video frames decoded: " << server.observed().video_frames;
        // A new join does not clear the recorded tracks, so the look-up goes by sid and not by
        // position.
        const auto track = server.observed().tracks.at(sid);
        EXPECT_EQ(track.type, signal::VIDEO);
        EXPECT_EQ(track.source, row.source);
        EXPECT_EQ(track.layers, row.layers);
        EXPECT_EQ(track.width, row.width);
        EXPECT_EQ(track.height, row.height);

        auto removed = runner.run(joined.room->unpublish(sid));
        ASSERT_TRUE(removed && *removed);
        // The server keeps only the latest offer, so this waits for the one that follows the
        // removal.
        EXPECT_TRUE(server.wait_until([](const Observed& o) { return o.offer_sdp.find("a=inactive") != std::string::npos; }))
            << "the next offer stops sending the track";
        auto again = runner.run(joined.room->unpublish(sid));
        ASSERT_TRUE(again);
        EXPECT_FALSE(*again) << "a track unpublished already";
        (void)runner.run(joined.room->close());
    }
}

}  // namespace
}  // namespace halvoren::media_client

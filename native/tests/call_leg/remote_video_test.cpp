// Remote video to the page: the quality asked of the media server, the forwarder each
// subscribed video gets, and the tiles a forwarder sends.
#include <gtest/gtest.h>

#include <cstring>

#include "call_leg/forward_video.hpp"
#include "call_leg/forwarders.hpp"
#include "call_leg/jpeg_decode.hpp"
#include "call_leg/remote_video_handler.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

using Q = VideoQuality;

// Fills whole strides rather than widths, so padding bytes are set too. The chroma planes have
// their own row count, hence chroma_height() for u and v. The value 128 in all three planes is a
// mid grey.
std::shared_ptr<I420Buffer> grey(std::uint32_t width, std::uint32_t height) {
    auto buffer = I420Buffer::create(width, height);
    const auto& p = buffer->planes();
    std::memset(p.y, 128, static_cast<std::size_t>(p.stride_y) * height);
    std::memset(p.u, 128, static_cast<std::size_t>(p.stride_u) * buffer->chroma_height());
    std::memset(p.v, 128, static_cast<std::size_t>(p.stride_v) * buffer->chroma_height());
    return buffer;
}

std::shared_ptr<FakeRemoteParticipant> participant(std::string identity,
                                                   std::vector<std::shared_ptr<RemoteTrackPublication>> pubs) {
    auto p = std::make_shared<FakeRemoteParticipant>();
    p->identity_ = std::move(identity);
    p->publications_ = std::move(pubs);
    return p;
}

// Width and height stay 0 when the image does not decode, so a bad picture fails the size checks
// rather than passing unnoticed.
struct Tile {
    std::string key;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A message is one byte of key length, the key, then the JPEG. For "bob" the first byte is 3, the
// key takes bytes 1 to 3 and the image starts at byte 4. A single length byte can describe a key
// of at most 255 bytes.
Tile read_tile(const std::vector<std::uint8_t>& message) {
    Tile tile;
    // The test for empty comes first, as message[0] may be read only when there is a first byte. A
    // message shorter than its announced key gives a Tile with an empty key.
    if (message.empty() || message.size() < 1u + message[0]) return tile;
    tile.key.assign(message.begin() + 1, message.begin() + 1 + message[0]);
    auto image = decode_jpeg_rgba(std::span(message).subspan(1u + message[0]));
    if (image) {
        tile.width = image->width;
        tile.height = image->height;
    }
    return tile;
}

// The room-event task's view, driven by hand so each step is done when handle() returns.
struct HandlerBench {
    // Members are built in this order and the room needs h.journal, so the harness has to stay
    // first.
    Harness h;
    std::shared_ptr<FakeRoom> room = std::make_shared<FakeRoom>(h.journal, "r1");
    std::shared_ptr<Room> room_ref = room;
    std::shared_ptr<RecordingFrames> frames = std::make_shared<RecordingFrames>();
    std::shared_ptr<FramesSink> frames_ref = frames;
    // Optional so that a test can destroy the forwarders with reset(), as the end of the room task
    // would. Afterwards handle() must not be called, since it dereferences this.
    std::optional<Forwarders> forwarders{std::in_place};
    RemoteVideoHandler handler;

    // The context is new for each call, but the forwarders and the handler live on in the bench,
    // so a later event meets what an earlier one started.
    void handle(const RoomEvent& event) {
        RoomTaskContext context{h.app, room_ref, frames_ref, 1, *forwarders};
        handler.handle(event, context);
    }
};

// requested() keeps the history of requests, so comparing the whole vector checks their order and
// that none was repeated. One other participant gives high, two give medium for both cameras, and
// back at one the remaining camera returns to high.
TEST(RemoteVideo, CameraLayerFollowsTheNumberOfOtherParticipants) {
    HandlerBench b;
    auto bob_camera = std::make_shared<FakeRemotePublication>("TR_b_cam", TrackSource::camera, false);
    auto bob_screen = std::make_shared<FakeRemotePublication>("TR_b_scr", TrackSource::screen_share, false);
    auto bob_mic = std::make_shared<FakeRemotePublication>("TR_b_mic", TrackSource::microphone, false);
    auto carol_camera = std::make_shared<FakeRemotePublication>("TR_c_cam", TrackSource::camera, false);
    auto bob = participant("bob", {bob_camera, bob_screen, bob_mic});
    auto carol = participant("carol", {carol_camera});

    b.room->remotes_ = {bob};
    b.handle(room_event::ParticipantJoined{bob});
    EXPECT_EQ(bob_camera->requested(), (std::vector<Q>{Q::high}));
    // The list is changed before the event is handled. The event names only carol, so bob's camera
    // is reached through the room's list.
    b.room->remotes_ = {bob, carol};
    b.handle(room_event::ParticipantJoined{carol});
    EXPECT_EQ(bob_camera->requested(), (std::vector<Q>{Q::high, Q::medium}));
    EXPECT_EQ(carol_camera->requested(), (std::vector<Q>{Q::medium}));
    // Carol is taken out before her leaving is handled; left in, she would still count and bob's
    // camera would stay at medium.
    b.room->remotes_ = {bob};
    b.handle(room_event::ParticipantLeft{carol});
    EXPECT_EQ(bob_camera->requested(), (std::vector<Q>{Q::high, Q::medium, Q::high}));
    EXPECT_TRUE(bob_screen->requested().empty()) << "screen shares keep their quality";
    EXPECT_TRUE(bob_mic->requested().empty());
}

struct SubscribeCase {
    const char* name;
    std::string identity;
    TrackSource source;
    TrackKind kind;
    int others;                    // remote participants in the room besides the publisher
    std::optional<Q> requested;    // none: nothing asked
    std::optional<std::string> key;  // none: no tile ever
    std::uint32_t width = 0, height = 0;
};

TEST(RemoteVideo, EachSubscribedVideoIsForwardedUnderItsKeyAndProfile) {
    // "#screen" adds 7 bytes to the 250, which gives 257 and no longer fits a one-byte length. As
    // a camera key the same 250 bytes still fit.
    const std::string long_name(250, 'x');  // its screen key has 257 bytes
    // One byte over the limit even without a suffix.
    const std::string too_long(256, 'y');
    const std::vector<SubscribeCase> cases = {
        {"camera alone", "bob", TrackSource::camera, TrackKind::video, 0, Q::high, "bob", 1280, 720},
        {"camera among three", "bob", TrackSource::camera, TrackKind::video, 2, Q::medium, "bob", 1280, 720},
        {"unknown source is a camera", "bob", TrackSource::unknown, TrackKind::video, 2, Q::medium, "bob", 1280, 720},
        {"screen share", "bob", TrackSource::screen_share, TrackKind::video, 2, Q::high, "bob#screen", 2560, 1440},
        {"microphone", "bob", TrackSource::microphone, TrackKind::audio, 0, std::nullopt, std::nullopt},
        {"long identity, camera", long_name, TrackSource::camera, TrackKind::video, 0, Q::high, long_name, 1280, 720},
        {"long identity, screen", long_name, TrackSource::screen_share, TrackKind::video, 0, Q::high, std::nullopt},
        {"identity too long for a key", too_long, TrackSource::camera, TrackKind::video, 0, Q::high, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandlerBench b;
        auto publication = std::make_shared<FakeRemotePublication>("TR_1", c.source, false);
        auto publisher = participant(c.identity, {publication});
        b.room->remotes_ = {publisher};
        // The others publish nothing. They are there only to raise the participant count.
        for (int i = 0; i < c.others; ++i) b.room->remotes_.push_back(participant("other" + std::to_string(i), {}));
        auto track = std::make_shared<FakeRemoteTrack>(c.kind);
        b.handle(room_event::TrackSubscribed{publisher, publication, track});

        // The quality is asked for even where the key is too long and no tile will follow.
        EXPECT_EQ(publication->requested(), c.requested ? std::vector<Q>{*c.requested} : std::vector<Q>{});
        // Read right after handle(), so a forwarder that is about to end because of its key is
        // counted too. Audio adds none.
        EXPECT_EQ(b.forwarders->size(), c.kind == TrackKind::video ? 1u : 0u);
        if (!c.key) {
            // The forwarder ends before it attaches to the track.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(track->streams_opened(), 0);
            continue;
        }
        // The frame is pushed only once the forwarder has opened its stream, so there is a stream
        // to receive it.
        ASSERT_TRUE(eventually([&] { return track->streams_open() == 1; }));
        // Larger than both profiles and of the same 16:9 shape. A camera tile is scaled by 2.25 to
        // 1280x720, a screen tile by 1.125 to 2560x1440.
        track->push(grey(2880, 1620));
        ASSERT_TRUE(eventually([&] { return b.frames->count() == 1; }));
        const Tile tile = read_tile(b.frames->messages().front());
        EXPECT_EQ(tile.key, *c.key);
        EXPECT_EQ(tile.width, c.width);
        EXPECT_EQ(tile.height, c.height);

        b.handle(room_event::TrackUnsubscribed{publisher, publication});
        // The entry is gone as soon as handle() returns, while the task lets go of its stream a
        // little later. That is why the stream is waited for and the size is not.
        EXPECT_EQ(b.forwarders->size(), 0u);
        EXPECT_TRUE(eventually([&] { return track->streams_open() == 0; })) << "unsubscribing detaches the stream";
    }
}

TEST(RemoteVideo, ForwardersEndWhenReplacedOrWhenTheRoomTaskEnds) {
    HandlerBench b;
    auto camera = std::make_shared<FakeRemotePublication>("TR_cam", TrackSource::camera, false);
    auto bob = participant("bob", {camera});
    b.room->remotes_ = {bob};
    auto first = std::make_shared<FakeRemoteTrack>(TrackKind::video);
    auto second = std::make_shared<FakeRemoteTrack>(TrackKind::video);

    b.handle(room_event::TrackSubscribed{bob, camera, first});
    ASSERT_TRUE(eventually([&] { return first->streams_open() == 1; }));
    // The same publication with another track. Forwarders are kept by the publication's sid, so
    // the second takes the place of the first and the size stays 1.
    b.handle(room_event::TrackSubscribed{bob, camera, second});
    EXPECT_TRUE(eventually([&] { return first->streams_open() == 0 && second->streams_open() == 1; }));
    EXPECT_EQ(b.forwarders->size(), 1u);

    b.handle(room_event::TrackUnsubscribed{bob, std::make_shared<FakeRemotePublication>("TR_mic", TrackSource::microphone, false)});
    EXPECT_EQ(b.forwarders->size(), 1u) << "an audio unsubscription finds no forwarder";

    // Destroying the collection must end the tasks in it; there is no unsubscribe for the second
    // track.
    b.forwarders.reset();
    EXPECT_TRUE(eventually([&] { return second->streams_open() == 0; }));
}

// A clock the test moves by hand; every read is counted, one per frame taken from the stream.
class StepClock {
public:
    // The returned function keeps a plain pointer to this object, so the StepClock has to outlive
    // the task that calls it. The mutex is there because that task reads the clock while the test
    // thread sets it.
    MonotonicClock clock() {
        return [this] {
            std::lock_guard lock(mutex_);
            ++reads_;
            return std::chrono::steady_clock::time_point(now_);
        };
    }
    void set(std::chrono::milliseconds at) {
        std::lock_guard lock(mutex_);
        now_ = at;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    int reads_ = 0;
};

TEST(ForwardVideo, FramesCloserThanTheIntervalAreDroppedAndRotationIsNotApplied) {
    using namespace std::chrono_literals;
    StepClock clock;
    auto track = std::make_shared<FakeRemoteTrack>(TrackKind::video);
    auto frames = std::make_shared<RecordingFrames>();
    auto done = start(forward_video("bob", track, remote_camera_profile, frames, clock.clock()));
    ASSERT_TRUE(eventually([&] { return track->streams_open() == 1; }));

    struct Step {
        std::chrono::milliseconds at;
        bool sent;
    };
    // The first frame always goes; then at least 66 ms from one accepted frame to the next.
    const Step steps[] = {{1000ms, true}, {1030ms, false}, {1065ms, false}, {1066ms, true}, {1100ms, false},
                          {1132ms, true}};
    std::size_t expected = 0;
    // The gap is measured from the last accepted frame, not from the last one seen. The frame at
    // 1066 ms comes 1 ms after a dropped one but 66 ms after the one sent at 1000, so it goes. The
    // one at 1100 is 34 ms after that and is dropped, and 1132 is 66 ms after it and goes.
    for (int i = 0; const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        // The time is set before the push, as the task reads the clock when it takes the frame.
        clock.set(step.at);
        track->push(grey(64, 32));  // delivered with a rotation of 90 degrees
        ++i;
        // Waits until this frame has had its time read. Without it the next step could move the
        // clock first and the frame would be judged by the wrong time.
        ASSERT_TRUE(eventually([&] { return clock.reads() == i; }));
        if (step.sent) ++expected;
        // For a dropped frame this holds at once. A tile sent by mistake makes the count too high
        // for the steps after it, and the last step is one that sends.
        ASSERT_TRUE(eventually([&] { return frames->count() == expected; }));
    }
    for (const auto& message : frames->messages()) {
        const Tile tile = read_tile(message);
        EXPECT_EQ(tile.key, "bob");
        // Applying the rotation would have swapped the sides to 32x64. The size also shows that a
        // picture smaller than the profile is not enlarged.
        EXPECT_EQ(tile.width, 64u);
        EXPECT_EQ(tile.height, 32u);
    }
    track->end();
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready) << "the task ends with its stream";
    EXPECT_EQ(track->streams_open(), 0);
}

}  // namespace
}  // namespace halvoren::call_leg::testing

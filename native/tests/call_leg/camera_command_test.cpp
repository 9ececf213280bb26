// Turning the camera on and off, and its publication before and after the room is joined.
#include <gtest/gtest.h>

#include "call_leg/camera_command.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

// Reads the newest participants event, in which the local participant is the first entry. No event
// yet counts as off.
bool local_camera_on(const Harness& h) {
    const auto lists = h.emitter->named(participants_event);
    if (lists.empty()) return false;
    return nlohmann::json::parse(lists.back().payload).at(0).at("cameraEnabled").get<bool>();
}

// True once the leg holds an opened camera, published or not; a closed leg counts as no camera.
bool has_camera(Harness& h) {
    return h.app.state->with_slot([](Slot& s) { return s.leg && s.leg->camera.has_value(); });
}

// Stricter than has_camera: before the room is joined the camera is there, but its publication is
// still null.
bool camera_published(Harness& h) {
    return h.app.state->with_slot([](Slot& s) { return s.leg && s.leg->camera && s.leg->camera->publication; });
}

// Blocks until the command ends. A command parked on a Hold has to go through start() instead, or
// the test could never reach the release.
std::expected<void, std::string> set_camera(Harness& h, bool enabled) {
    return run_now(call_set_camera(h.app, enabled, h.frames));
}

// A failed ASSERT leaves just this helper, not the calling test, which goes on and fails at its
// own checks.
void connect(Harness& h) { ASSERT_TRUE(run_now(call_connect(h.app, "wss://m", "t", h.frames))); }

// Opening the microphone creates the leg, so the camera has a place to live before any room
// exists. Connecting then publishes the waiting camera without a second command.
TEST(CallSetCamera, OnBeforeConnectIsPublishedOnceConnected) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    // Recording frames replace the harness's sink, which discards them, so the local tile can be
    // counted.
    auto frames = std::make_shared<RecordingFrames>();
    ASSERT_TRUE(run_now(call_set_camera(h.app, true, frames)));
    EXPECT_EQ(frames->count(), 1u) << "the local tile flows before the room exists";
    EXPECT_TRUE(h.journal->has("make video camera 1280x720"));
    EXPECT_TRUE(has_camera(h));
    EXPECT_FALSE(camera_published(h));
    EXPECT_TRUE(local_camera_on(h));
    connect(h);
    EXPECT_TRUE(h.journal->has("publish camera r1 simulcast"));
    EXPECT_TRUE(camera_published(h));
    const auto options = h.rooms->room(0)->video_publishes.at(0);
    EXPECT_EQ(options.source, TrackSource::camera);
    EXPECT_FALSE(options.encoding.has_value());
}

// Each script runs on a fresh leg, joined to a room if the row says so. Afterwards the journal,
// the leg's state and the last participants list must agree with the row.
TEST(CallSetCamera, Sequences) {
    struct Row {
        const char* name;
        bool connected;
        std::function<void(Harness&)> script;
        // These must match whole journal lines, while journal_lacks holds prefixes: "unpublish"
        // there rules out the unpublishing of any track.
        std::vector<std::string> journal_has;
        std::vector<std::string> journal_lacks;
        bool camera_after;
    };
    const std::vector<Row> rows = {
        {"on when connected publishes at once", true,
         [](Harness& h) { EXPECT_TRUE(set_camera(h, true)); },
         {"open camera", "publish camera r1 simulcast"}, {}, true},
        {"on twice opens once", true,
         [](Harness& h) {
             auto hold = std::make_shared<Hold>();
             h.camera->hold = hold;
             auto first = start(call_set_camera(h.app, true, h.frames));
             // Waiting for the hold makes sure the first command is in the middle of opening
             // before the second is sent.
             ASSERT_TRUE(eventually([&] { return hold->reached(); }));
             auto second = start(call_set_camera(h.app, true, h.frames));
             hold->release();
             EXPECT_TRUE(first.get());
             EXPECT_TRUE(second.get());
             // Both commands succeed, but the second finds the camera on and opens nothing.
             EXPECT_EQ(h.camera->opened(), 1u);
         },
         {}, {}, true},
        {"off while opening turns the fresh camera off", true,
         [](Harness& h) {
             auto hold = std::make_shared<Hold>();
             h.camera->hold = hold;
             auto on = start(call_set_camera(h.app, true, h.frames));
             ASSERT_TRUE(eventually([&] { return hold->reached(); }));
             // Sent while the first command is still opening. The journal must show TR_camera1
             // being unpublished, so the off takes effect after the on has published.
             auto off = start(call_set_camera(h.app, false, h.frames));
             hold->release();
             EXPECT_TRUE(on.get());
             EXPECT_TRUE(off.get());
             EXPECT_TRUE(h.camera->stopped(0));
         },
         {"unpublish TR_camera1 r1"}, {}, false},
        {"close while opening stops the opened camera", true,
         [](Harness& h) {
             auto hold = std::make_shared<Hold>();
             h.camera->hold = hold;
             auto on = start(call_set_camera(h.app, true, h.frames));
             ASSERT_TRUE(eventually([&] { return hold->reached(); }));
             // The leg goes away while the camera is opening. The pending command must then stop
             // the camera it receives, publish nothing and still answer success.
             call_close(*h.app.state);
             // Counted after the close, so events of the close itself do not blur the comparison
             // below.
             const auto lists = h.emitter->named(participants_event).size();
             hold->release();
             EXPECT_TRUE(on.get());
             EXPECT_TRUE(h.camera->stopped(0));
             EXPECT_EQ(h.emitter->named(participants_event).size(), lists) << "nothing of the closed leg is sent";
         },
         {}, {"publish camera r1 simulcast"}, false},
        {"off for a camera never published makes no room call", false,
         [](Harness& h) {
             EXPECT_TRUE(set_camera(h, true));
             EXPECT_TRUE(set_camera(h, false));
             EXPECT_TRUE(h.camera->stopped(0));
         },
         {"release video track camera"}, {"unpublish"}, false},
        {"a failed publish turns the camera off", true,
         [](Harness& h) {
             // Set on the joined room before the command, so the camera opens well and the failure
             // comes at the publish.
             h.rooms->room(0)->video_publish_error = "publish refused";
             auto answer = set_camera(h, true);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "publish refused");
             EXPECT_TRUE(h.camera->stopped(0));
         },
         {}, {}, false},
        {"a failed unpublish still turns the camera off", true,
         [](Harness& h) {
             EXPECT_TRUE(set_camera(h, true));
             // Set after the camera was published, so turning it on succeeds and just the
             // unpublish fails. The caller gets the error although the camera is off.
             h.rooms->room(0)->unpublish_error = "unpublish refused";
             auto answer = set_camera(h, false);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "unpublish refused");
             EXPECT_TRUE(h.camera->stopped(0));
         },
         {"unpublish TR_camera1 r1"}, {}, false},
        {"a camera that does not open", true,
         [](Harness& h) {
             h.camera->error = "no-microphone";
             auto answer = set_camera(h, true);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "no-microphone");
             // A flag left set would keep showing the camera as on, since starting counts as on in
             // the participants.
             EXPECT_FALSE(h.app.state->with_slot([](Slot& s) { return s.leg->camera_starting; }));
         },
         {"release video track camera"}, {"publish camera"}, false},
        {"off when already off", true, [](Harness& h) { EXPECT_TRUE(set_camera(h, false)); }, {}, {"open camera"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        ASSERT_TRUE(call_open_microphone(h.app));
        if (row.connected) connect(h);
        row.script(h);
        for (const auto& line : row.journal_has) EXPECT_TRUE(h.journal->has(line)) << line;
        for (const auto& line : row.journal_lacks)
            for (const auto& seen : h.journal->lines()) EXPECT_FALSE(seen.starts_with(line)) << seen;
        EXPECT_EQ(has_camera(h), row.camera_after);
        // After a close the last list still describes the old leg, so it is compared only while a
        // leg is open.
        if (h.open_id()) EXPECT_EQ(local_camera_on(h), row.camera_after);
    }
}

// Without a leg both commands succeed and do nothing, so the page need not handle a leg that has
// just ended.
TEST(CallSetCamera, NoLegAnswersNull) {
    Harness h;
    EXPECT_TRUE(set_camera(h, true));
    EXPECT_TRUE(set_camera(h, false));
    EXPECT_FALSE(h.journal->has("open camera"));
}

TEST(CallSetCamera, StartingCountsAsOnInTheParticipants) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    auto hold = std::make_shared<Hold>();
    h.camera->hold = hold;
    auto on = start(call_set_camera(h.app, true, h.frames));
    ASSERT_TRUE(eventually([&] { return hold->reached(); }));
    // Checked while the hold keeps the camera from opening, so the list can owe its true value to
    // the starting state alone.
    EXPECT_TRUE(local_camera_on(h));
    hold->release();
    EXPECT_TRUE(on.get());
}

}  // namespace
}  // namespace halvoren::call_leg::testing

// Opening, replacing and closing legs, and the leg id that keeps late results away.
#include <gtest/gtest.h>

#include "call_leg/close_leg.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

// Compared as a whole string, so key order and spacing count as much as the values. The two raw
// literals join into one JSON array with a single local participant, microphone on and identity
// still empty.
constexpr const char* placeholder =
    R"([{"cameraEnabled":false,"identity":"","isLocal":true,"micEnabled":true,"name":"","quality":0,)"
    R"("screenShareEnabled":false,"speaking":false,"userId":""}])";

enum class Step { open, open_no_device, open_init_error, open_other_error, open_silent_devices, close };

// The state expected after a step, not the change it makes: `opened` and `participant_lists` are
// running totals and `open_id` is empty when no leg is open. An empty `answer_error` means the
// open succeeded, or that the step was a close.
struct Expect {
    std::optional<std::string> answer_error;  // for open steps
    std::optional<std::uint64_t> open_id;
    std::uint64_t opened;
    std::size_t participant_lists;  // total so far
};

struct LifecycleCase {
    const char* name;
    std::vector<std::pair<Step, Expect>> steps;
};

void apply(Harness& h, Step step, std::optional<std::string>& error) {
    // Starts each step from a clean script. Otherwise the zero device count of a failed open would
    // carry over, and the successful open that follows it in "failed open keeps the open leg"
    // would fail too.
    h.audio->script = AudioScript{};
    switch (step) {
        case Step::open: break;
        case Step::open_no_device: h.audio->script.device_count = 0; break;
        case Step::open_init_error: h.audio->script.open_error = AudioOpenError::init_failed; break;
        case Step::open_other_error: h.audio->script.open_error = AudioOpenError::other; break;
        // The first device that would answer lies beyond the three that exist, so every device is
        // present but silent.
        case Step::open_silent_devices: h.audio->script.first_answering_device = 5; h.audio->script.device_count = 3; break;
        case Step::close:
            call_close(*h.app.state);
            // Leaves before the open below, so `error` stays empty as the caller passed it.
            return;
    }
    auto answer = call_open_microphone(h.app);
    error = answer ? std::nullopt : std::optional<std::string>(answer.error());
}

TEST(CallLegLifecycle, CommandSequences) {
    // Each step reads {error, open id, legs opened, lists sent}. In "failed open keeps the open
    // leg" the middle step expects {"no-microphone", 1, 1, 1}: leg 1 stays in place and neither
    // total moves. The next open then takes id 2, so a failed open uses up no id. Closing does not
    // reset the ids either.
    const std::vector<LifecycleCase> cases = {
        {"first open takes id 1", {{Step::open, {{}, 1, 1, 1}}}},
        {"reopen takes id 2 and lists again", {{Step::open, {{}, 1, 1, 1}}, {Step::open, {{}, 2, 2, 2}}}},
        {"no device", {{Step::open_no_device, {"no-microphone", {}, 0, 0}}}},
        {"devices that answer nothing", {{Step::open_silent_devices, {"no-microphone", {}, 0, 0}}}},
        {"layer cannot start", {{Step::open_init_error, {"no-microphone", {}, 0, 0}}}},
        {"other layer failure", {{Step::open_other_error, {"record-failed", {}, 0, 0}}}},
        {"failed open keeps the open leg",
         {{Step::open, {{}, 1, 1, 1}}, {Step::open_no_device, {"no-microphone", 1, 1, 1}}, {Step::open, {{}, 2, 2, 2}}}},
        {"close empties the slot", {{Step::open, {{}, 1, 1, 1}}, {Step::close, {{}, {}, 1, 1}}}},
        {"close twice", {{Step::open, {{}, 1, 1, 1}}, {Step::close, {{}, {}, 1, 1}}, {Step::close, {{}, {}, 1, 1}}}},
        {"close without a leg", {{Step::close, {{}, {}, 0, 0}}}},
        {"open after close continues the ids",
         {{Step::open, {{}, 1, 1, 1}}, {Step::close, {{}, {}, 1, 1}}, {Step::open, {{}, 2, 2, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness for each case, since ids and totals count from its start.
        Harness h;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const auto& [step, expect] = c.steps[i];
            std::optional<std::string> error;
            apply(h, step, error);
            EXPECT_EQ(error, expect.answer_error);
            EXPECT_EQ(h.open_id(), expect.open_id);
            EXPECT_EQ(h.opened(), expect.opened);
            const auto lists = h.emitter->named(participants_event);
            ASSERT_EQ(lists.size(), expect.participant_lists);
            if (!lists.empty()) {
                EXPECT_EQ(lists.back().payload, placeholder);
            }
            // Opening and closing send nothing but the participant list.
            EXPECT_EQ(h.emitter->count(), lists.size());
        }
    }
}

TEST(CallLegLifecycle, ReplacedAndClosedLegsAreReleasedInTheBackground) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    ASSERT_TRUE(call_open_microphone(h.app));
    // The release runs in the background after the second open has answered, so the test polls for
    // it instead of checking once.
    EXPECT_TRUE(eventually([&] { return h.journal->has("release track 1"); }));
    // Replacing leg 1 must leave the handles of leg 2 alone until the close below.
    EXPECT_FALSE(h.journal->has("release audio 2"));
    call_close(*h.app.state);
    EXPECT_TRUE(eventually([&] { return h.journal->has("release track 2"); }));
    const auto lines = h.journal->lines();
    // The audio handle goes before the microphone track.
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    // `at` gives the index of the first match, or the number of lines when there is none. A
    // missing audio release would therefore compare as later than the track and fail here too.
    EXPECT_LT(at("release audio 2"), at("release track 2"));
}

TEST(CallLegStore, StaleChangesAreDroppedWithWhatTheyCarry) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    auto carried = std::make_shared<int>(7);
    std::weak_ptr<int> watch = carried;

    struct Row {
        const char* name;
        std::function<void()> before;
        std::uint64_t leg_id;
        bool applied;
    };
    // The rows share one harness and build on each other, so their order matters: leg 1 is
    // current, then leg 2 replaces it, then leg 2 is closed. Ids 1 and 2 go stale in turn.
    const std::vector<Row> rows = {
        {"current leg", [] {}, 1, true},
        {"leg 1 after leg 2 opened", [&] { ASSERT_TRUE(call_open_microphone(h.app)); }, 1, false},
        {"after close", [&] { call_close(*h.app.state); }, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        bool ran = false;
        auto value = std::make_shared<int>(1);
        std::weak_ptr<int> value_watch = value;
        // The pointer is moved into the change, which leaves the change as its only owner.
        // `value_watch` can then expire only if `store` keeps no copy, whether it ran the change
        // or dropped it.
        const bool applied = store(*h.app.state, row.leg_id, [&ran, value = std::move(value)](Leg& leg) {
            ran = true;
            leg.camera_starting = true;
        });
        EXPECT_EQ(applied, row.applied);
        EXPECT_EQ(ran, row.applied);
        EXPECT_TRUE(value_watch.expired()) << "the change and what it carried are released";
    }
}

// Starting point for tests that need leg 1 open and already joined to a room. The constructor uses
// EXPECT because googletest's ASSERT macros return from the function, which a constructor does not
// allow.
struct Connected {
    Harness h;
    Connected() {
        EXPECT_TRUE(call_open_microphone(h.app));
        auto answer = run_now(call_connect(h.app, "wss://media.example", "tok", h.frames));
        EXPECT_TRUE(answer);
    }
};

TEST(CallLegConnect, JoinsPublishesAndReportsConnected) {
    Connected c;
    auto& h = c.h;
    EXPECT_TRUE(h.journal->has("connect wss://media.example tok"));
    EXPECT_TRUE(h.journal->has("publish r1 dtx red"));
    const auto events = h.emitter->events();
    // The finish change's list, with the room identity, comes before "connected".
    auto connected = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "call-leg-state"; });
    ASSERT_NE(connected, events.end());
    EXPECT_EQ(connected->payload, "\"connected\"");
    // Opening the leg already sent a list with an empty identity, so the search looks for the room
    // identity and skips that earlier one.
    auto list = std::find_if(events.begin(), events.end(), [](auto& e) {
        return e.name == "call-leg-participants" && e.payload.find("me:laptop") != std::string::npos;
    });
    ASSERT_NE(list, events.end());
    EXPECT_LT(list - events.begin(), connected - events.begin());
    EXPECT_TRUE(h.app.state->with_slot([](Slot& s) { return s.leg->room && s.leg->mic_publication && s.leg->room_task; }));
}

TEST(CallLegConnect, EventsWaitingAtTheJoinDoNotBlockTheLeg) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    // These events are already waiting when the join completes, so a room task started under the
    // leg's lock would meet them at once. The bounded wait below turns such a deadlock into a
    // failure.
    h.rooms->early_events = {room_event::Other{"speakers"}, room_event::Reconnecting{}};
    auto answer = start(call_connect(h.app, "wss://m", "t", h.frames));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(2)), std::future_status::ready)
        << "the room task must not start inside the leg's lock";
    EXPECT_TRUE(answer.get());
    // A connect on its own sends one state event, so the second one shows that the waiting events
    // were handled after the join.
    EXPECT_TRUE(eventually([&] { return h.emitter->named(state_event).size() == 2; }));
}

TEST(CallLegConnect, AnswersAfterTheCameraGateOnceConnectedIsSent) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    // Holding the gate's permit stands in for a camera operation under way. The optional lets the
    // test give it back midway with `reset()`.
    auto permit = std::make_optional(run_now(h.app.state->camera_gate.acquire()));
    auto answer = start(call_connect(h.app, "wss://m", "t", h.frames));
    ASSERT_TRUE(eventually([&] { return h.emitter->named(state_event).size() == 1; }));
    // Checked only after the state event has been seen, so the timeout shows the answer waiting at
    // the gate and not a connect that is still in progress.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "a camera operation under way holds the answer back";
    permit.reset();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST(CallLegConnect, Failures) {
    struct Row {
        const char* name;
        bool open_first;
        std::optional<std::string> connect_error;
        std::optional<std::string> publish_error;
        bool no_client;
        std::string expected;
        bool room_kept;
    };
    // Only "publish refused" keeps its room: the join had succeeded and the leg held the room
    // before the microphone was published. The other rows fail before there is a room to keep.
    const std::vector<Row> rows = {
        {"no leg", false, {}, {}, false, "no microphone opened for this call", false},
        {"connect refused", true, "could not reach the media server", {}, false, "could not reach the media server", false},
        {"publish refused", true, {}, "publish refused", false, "publish refused", true},
        {"no media client in this build", true, {}, {}, true, "no media-server client in this build", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        // The state is replaced before the leg is opened, because the leg lives in that state's
        // slot and would be lost with the old one.
        if (row.no_client) h.app.state = std::make_shared<CallLeg>(CallLegServices{h.audio, nullptr, {}});
        if (row.open_first) {
            ASSERT_TRUE(call_open_microphone(h.app));
        }
        h.rooms->connect_error = row.connect_error;
        h.rooms->prepare_room = [&](FakeRoom& room) { room.publish_error = row.publish_error; };
        auto answer = run_now(call_connect(h.app, "wss://m", "t", h.frames));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), row.expected);
        EXPECT_TRUE(h.emitter->named(state_event).empty());
        // With no leg opened the slot is empty, and the lambdas below would dereference nothing.
        if (row.open_first) {
            const bool has_room = h.app.state->with_slot([](Slot& s) { return bool(s.leg->room); });
            EXPECT_EQ(has_room, row.room_kept);
            // No failure starts the room task, not even the one that keeps the room.
            EXPECT_FALSE(h.app.state->with_slot([](Slot& s) { return s.leg->room_task.has_value(); }));
        }
    }
}

TEST(CallLegConnect, CloseDuringConnectClosesTheJoinedRoom) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    auto hold = std::make_shared<Hold>();
    h.rooms->connect_hold = hold;
    auto answer = start(call_connect(h.app, "wss://m", "t", h.frames));
    // Once the hold is reached, the connect is parked inside the join, so the close below is sure
    // to land in the middle of it.
    ASSERT_TRUE(eventually([&] { return hold->reached(); }));
    call_close(*h.app.state);
    // Counted after the close and before the release, so a list sent by the outdated connect would
    // show up as a difference.
    const auto lists_before = h.emitter->named(participants_event).size();
    hold->release();
    auto result = answer.get();
    EXPECT_TRUE(result) << "a leg that went away answers null";
    EXPECT_TRUE(h.journal->has("close room r1"));
    EXPECT_FALSE(h.journal->has("publish r1 dtx red"));
    EXPECT_TRUE(h.emitter->named(state_event).empty());
    EXPECT_EQ(h.emitter->named(participants_event).size(), lists_before);
}

TEST(CallLegConnect, ReopenDuringPublishLeavesTheRoomToTheOldLeg) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    auto hold = std::make_shared<Hold>();
    h.rooms->prepare_room = [hold](FakeRoom& room) { room.publish_hold = hold; };
    auto answer = start(call_connect(h.app, "wss://m", "t", h.frames));
    ASSERT_TRUE(eventually([&] { return hold->reached(); }));
    // Leg 2 takes the slot while the publish for leg 1 is still parked, so its result comes back
    // to a leg that has been replaced.
    ASSERT_TRUE(call_open_microphone(h.app));
    hold->release();
    EXPECT_TRUE(answer.get());
    EXPECT_TRUE(eventually([&] { return h.journal->has("release room r1"); }));
    EXPECT_TRUE(h.journal->has("close room r1"));
    EXPECT_TRUE(h.journal->has("release publication r1")) << "the late publication is dropped";
    EXPECT_TRUE(h.emitter->named(state_event).empty());
    EXPECT_EQ(h.open_id(), 2u);
    // The room joined for leg 1 must not end up in leg 2, which has not connected.
    EXPECT_FALSE(h.app.state->with_slot([](Slot& s) { return bool(s.leg->room); }));
}

TEST(CallLegConnect, SecondConnectRetiresTheFirstRoomAndItsTask) {
    Connected c;
    auto& h = c.h;
    ASSERT_TRUE(run_now(call_connect(h.app, "wss://m", "t2", h.frames)));
    EXPECT_TRUE(eventually([&] { return h.journal->has("close room r1"); }));
    EXPECT_TRUE(eventually([&] { return h.journal->has("release room r1"); }))
        << "nothing keeps the first room: its task has ended";
    const auto state = h.app.state->with_slot([](Slot& s) { return s.leg->room; });
    EXPECT_EQ(std::static_pointer_cast<FakeRoom>(state)->tag(), "r2");
    // One "connected" for each of the two connects; retiring the first room adds no state event.
    EXPECT_EQ(h.emitter->named(state_event).size(), 2u);
}

TEST(CallLegClose, CancelsTheRoomTaskAndClosesTheRoomEvenWhenTheCloseFails) {
    Connected c;
    auto& h = c.h;
    // The leg's task handle is swapped for one whose abort the room can see as it closes.
    auto probe = std::make_shared<TaskHandle::AbortChannel>(h.app.state->executor(), 1);
    std::optional<TaskHandle> real_task;
    // The real handle is moved out and kept, because the task behind it goes on running and the
    // leg can no longer abort it.
    h.app.state->with_slot([&](Slot& s) { real_task = std::exchange(s.leg->room_task, TaskHandle(probe)); });
    auto room = h.rooms->room(0);
    room->close_fails = true;
    // Captures the probe and the journal but not `room`: a room holding a pointer to itself would
    // never be released.
    room->on_close = [probe, journal = h.journal] {
        journal->note(probe->ready() ? "room task aborted at close" : "room task still running at close");
    };
    // Gives up the test's own reference, which would otherwise hold back the "release room r1"
    // awaited at the end.
    room.reset();
    call_close(*h.app.state);
    EXPECT_TRUE(eventually([&] { return h.journal->has("close room r1"); }));
    EXPECT_TRUE(h.journal->has("room task aborted at close"));
    EXPECT_FALSE(h.journal->has("room task still running at close"));
    // The close aborted only the probe, so the test ends the real task itself; until then that
    // task can keep the room alive.
    real_task->abort();
    EXPECT_TRUE(eventually([&] { return h.journal->has("release room r1"); }));
    EXPECT_TRUE(h.journal->has("close room r1"));
    EXPECT_TRUE(h.journal->has("release publication r1"));
    EXPECT_TRUE(h.journal->has("release audio 1"));
}

}  // namespace
}  // namespace halvoren::call_leg::testing

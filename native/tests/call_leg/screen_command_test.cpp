// Turning the screen share on and off, its stop from the pipeline's end, and the yield rule.
#include <gtest/gtest.h>

#include "call_leg/connect.hpp"
#include "call_leg/forwarders.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/screen_command.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

using namespace std::chrono_literals;

// What the page was last told: the local entry is the first of the latest list. Without a list the
// answer is false. at() throws on a missing entry or key, so a change of form fails the test
// instead of reading as false.
bool local_sharing(const Harness& h) {
    const auto lists = h.emitter->named(participants_event);
    if (lists.empty()) return false;
    return nlohmann::json::parse(lists.back().payload).at(0).at("screenShareEnabled").get<bool>();
}

// What the state holds, as against what the page was told. The tests compare both, since a share
// may end in one and linger in the other. No open leg counts as not sharing.
bool sharing(Harness& h) {
    return h.app.state->with_slot([](Slot& s) { return s.leg && s.leg->screen.has_value(); });
}

std::expected<void, std::string> set_share(Harness& h, bool enabled) {
    return run_now(call_set_screen_share(h.app, enabled, h.frames));
}

// A harness with a connected leg, which a share needs. The identity matters to the yield tests,
// where the order of the two names decides.
struct Sharing {
    Harness h;
    explicit Sharing(std::string local_identity = "me:laptop") {
        // Has to be set before the connect, which is when the fake room is made.
        h.rooms->prepare_room = [local_identity](FakeRoom& room) { room.local_->identity_ = local_identity; };
        EXPECT_TRUE(call_open_microphone(h.app));
        EXPECT_TRUE(run_now(call_connect(h.app, "wss://m", "t", h.frames)));
    }
    // Dereferences the open id, so it may be called only while a leg is open.
    std::uint64_t id() { return *h.open_id(); }
};

// The track is made at the largest size, 2560x1440, while the publish announces the 1280x720 of
// the first picture.
TEST(CallSetScreenShare, PublishesTheScreenTrack) {
    Sharing s;
    ASSERT_TRUE(set_share(s.h, true));
    EXPECT_TRUE(s.h.journal->has("make video screen 2560x1440 screencast"));
    EXPECT_TRUE(s.h.journal->has("publish screen r1"));
    const auto options = s.h.rooms->room(0)->video_publishes.at(0);
    EXPECT_EQ(options.source, TrackSource::screen_share);
    EXPECT_FALSE(options.simulcast);
    ASSERT_TRUE(options.encoding);
    EXPECT_EQ(options.encoding->max_bitrate, 5'000'000u);
    EXPECT_EQ(options.encoding->max_framerate, 15.0);
    EXPECT_EQ(options.size, (Size{1280, 720}));
    EXPECT_TRUE(sharing(s.h));
    EXPECT_TRUE(local_sharing(s.h));
}

TEST(CallSetScreenShare, AnnouncesTheSizeItSends) {
    struct Row {
        const char* name;
        std::optional<Size> first_picture;
        Size announced;
    };
    // The scale is the smaller of the two that fit, and nothing is enlarged. 3840x2160 times 2/3
    // is 2560x1440. For 1080x1920 the height decides: 1440/1920 is 0.75, so the width becomes 810.
    const Row rows[] = {
        {"a picture within the largest is sent as it is", Size{1280, 720}, {1280, 720}},
        {"a larger screen is sent scaled to fit", Size{3840, 2160}, {2560, 1440}},
        {"a tall screen keeps its shape", Size{1080, 1920}, {810, 1440}},
        {"no picture yet: the largest it may send", std::nullopt, {2560, 1440}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sharing s;
        // Set before the share starts, as the announced size is settled at the publish.
        s.h.screen->first_picture = row.first_picture;
        ASSERT_TRUE(set_share(s.h, true));
        EXPECT_EQ(s.h.rooms->room(0)->video_publishes.at(0).size, row.announced);
    }
}

// After its script each row is checked in three places: the journal, the leg's state and the last
// list sent. journal_has names lines that must be present; it says nothing of their order or of
// other lines.
TEST(CallSetScreenShare, Sequences) {
    struct Row {
        const char* name;
        std::function<void(Sharing&)> script;
        std::vector<std::string> journal_has;
        bool sharing_after;
    };
    const std::vector<Row> rows = {
        {"on twice picks once",
         [](Sharing& s) {
             EXPECT_TRUE(set_share(s.h, true));
             EXPECT_TRUE(set_share(s.h, true));
             EXPECT_EQ(s.h.screen->opens(), 1);
         },
         {"pick screen 1"}, true},
        {"off stops and unpublishes",
         [](Sharing& s) {
             EXPECT_TRUE(set_share(s.h, true));
             EXPECT_TRUE(set_share(s.h, false));
         },
         {"stop screen capture 1", "unpublish TR_screen1 r1"}, false},
        {"the user cancels the picker",
         [](Sharing& s) {
             s.h.screen->error = "screen-cancelled";
             auto answer = set_share(s.h, true);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "screen-cancelled");
             // A start that failed has to clear this mark as well; the screen it was waiting for
             // will not come.
             EXPECT_FALSE(s.h.app.state->with_slot([](Slot& slot) { return slot.leg->screen_starting; }));
         },
         {"release video track screen"}, false},
        {"a failed publish tears the capture down",
         [](Sharing& s) {
             // The picker succeeds here and only the publish fails, so there is a capture that has
             // to be stopped.
             s.h.rooms->room(0)->video_publish_error = "publish refused";
             auto answer = set_share(s.h, true);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "publish refused");
         },
         {"stop screen capture 1"}, false},
        {"a failed unpublish still ends the share",
         [](Sharing& s) {
             EXPECT_TRUE(set_share(s.h, true));
             // The caller gets the error, yet the capture is stopped and the share is gone from
             // state and page. A refusal by the room must not leave the screen being captured.
             s.h.rooms->room(0)->unpublish_error = "unpublish refused";
             auto answer = set_share(s.h, false);
             ASSERT_FALSE(answer);
             EXPECT_EQ(answer.error(), "unpublish refused");
         },
         {"stop screen capture 1"}, false},
        {"off while starting stops what the start made",
         [](Sharing& s) {
             // The hold stops the start inside the picker, so the off arrives while there is no
             // share yet. Both commands answer success, and what the start made is stopped and
             // unpublished afterwards.
             auto hold = std::make_shared<Hold>();
             s.h.screen->hold = hold;
             auto on = start(call_set_screen_share(s.h.app, true, s.h.frames));
             ASSERT_TRUE(eventually([&] { return hold->reached(); }));
             auto off = start(call_set_screen_share(s.h.app, false, s.h.frames));
             hold->release();
             EXPECT_TRUE(on.get());
             EXPECT_TRUE(off.get());
         },
         {"stop screen capture 1", "unpublish TR_screen1 r1"}, false},
        {"the end of the stream stops the share",
         [](Sharing& s) {
             EXPECT_TRUE(set_share(s.h, true));
             // end() counts captures from 0 and the journal from 1, so this ends "screen capture
             // 1". No command is given; the stop comes from the stream itself.
             s.h.screen->end(0);
             EXPECT_TRUE(eventually([&] { return s.h.journal->has("unpublish TR_screen1 r1"); }));
         },
         {"stop screen capture 1"}, false},
        {"the end of an earlier share leaves the next one alone",
         [](Sharing& s) {
             EXPECT_TRUE(set_share(s.h, true));
             EXPECT_TRUE(set_share(s.h, false));
             EXPECT_TRUE(set_share(s.h, true));
             // Counted after the second share is up, so that the list awaited below can only come
             // from the stop that the old stream's end causes.
             const auto lists = s.h.emitter->named(participants_event).size();
             s.h.screen->end(0);
             // The stop re-sends the list once it ran.
             EXPECT_TRUE(eventually([&] { return s.h.emitter->named(participants_event).size() > lists; }));
             // Checked only once that stop has run; earlier the line would be missing whatever the
             // stop did. The second share's capture must still be going.
             EXPECT_FALSE(s.h.journal->has("stop screen capture 2"));
         },
         {"stop screen capture 1"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sharing s;
        row.script(s);
        for (const auto& line : row.journal_has) EXPECT_TRUE(s.h.journal->has(line)) << line;
        EXPECT_EQ(sharing(s.h), row.sharing_after);
        EXPECT_EQ(local_sharing(s.h), row.sharing_after);
    }
}

// The leg is open but not connected. The command answers "screen-failed" before it opens the
// picker, so the user is not asked for a screen that could not be published.
TEST(CallSetScreenShare, BeforeTheRoomShowsNoPickerAndAnswersAFailure) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    const auto answer = set_share(h, true);
    ASSERT_FALSE(answer) << "a share that did not start is not a success";
    EXPECT_EQ(answer.error(), "screen-failed");
    EXPECT_EQ(h.screen->opens(), 0);
    EXPECT_FALSE(sharing(h));
}

TEST(CallSetScreenShare, ClosingTheLegAbandonsThePick) {
    Sharing s;
    auto hold = std::make_shared<Hold>();
    s.h.screen->hold = hold;
    auto on = start(call_set_screen_share(s.h.app, true, s.h.frames));
    // The close must find the picker open, so the start is first awaited at its hold.
    ASSERT_TRUE(eventually([&] { return hold->reached(); }));
    call_close(*s.h.app.state);
    // Counted after the close, so a list the close sends is left out. From here on the abandoned
    // start may send none.
    const auto lists = s.h.emitter->named(participants_event).size();
    hold->release();
    // Waits for the start to finish, so the checks below see all that it did.
    auto answer = on.get();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "screen-cancelled");
    EXPECT_EQ(s.h.emitter->named(participants_event).size(), lists);
    EXPECT_FALSE(s.h.journal->has("publish screen r1"));
}

// A strict order by bytes: equal names are not before each other, and a prefix comes before the
// longer name. The bytes compare as unsigned: "é" starts with 0xc3, 195, and sorts after "z", 122.
// As signed chars it would come first.
TEST(IdentityOrder, Table) {
    struct Row {
        std::string a, b;
        bool before;
    };
    for (const auto& row : std::vector<Row>{{"ab", "abc", true},
                                            {"abc", "abd", true},
                                            {"abd", "abc", false},
                                            {"abc", "abc", false},
                                            {"\xc3\xa9", "z", false},
                                            {"", "a", true}}) {
        SCOPED_TRACE(row.a + " / " + row.b);
        EXPECT_EQ(identity_before(row.a, row.b), row.before);
    }
}

// Of two young shares the one whose identity sorts first stays, so "ab" keeps its share against
// "abc" while "abd" gives way. At an age of 2 s the order no longer counts and the local share
// yields.
TEST(YieldsTo, WhileSharing) {
    struct Row {
        const char* name;
        std::string local;
        std::string remote;
        std::chrono::steady_clock::duration age;
        bool yields;
    };
    const std::vector<Row> rows = {
        {"young share, local sorts first", "ab", "abc", 0s, false},
        {"young share, local sorts after", "abd", "abc", 0s, true},
        {"a share of 2 s gives way whatever the order", "ab", "abc", 2s, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sharing s(row.local);
        ASSERT_TRUE(set_share(s.h, true));
        // Moves the start back in time instead of sleeping for 2 s.
        s.h.app.state->with_slot([&](Slot& slot) { slot.leg->screen->started -= row.age; });
        // The answer is the token of the share that was judged, not a plain yes, so that a later
        // stop can tell it from a share that replaced it.
        const auto token = s.h.app.state->with_slot([](Slot& slot) { return slot.leg->screen->token; });
        EXPECT_EQ(yields_to(s.h.app, s.id(), row.remote), row.yields ? std::optional(token) : std::nullopt);
        EXPECT_FALSE(yields_to(s.h.app, s.id() + 1, row.remote)) << "a stale leg never yields";
    }
}

TEST(YieldsTo, TheStopSparesAShareThatReplacedTheOneJudged) {
    // Sorts after "a:desk", so the young local share is judged to yield.
    Sharing s("z:laptop");
    ASSERT_TRUE(set_share(s.h, true));
    // Hold the gate so the yield's stop queues behind a change of share.
    auto hold = std::make_shared<Hold>();
    // The coroutine takes the state and the hold as parameters and captures nothing, since the
    // lambda object is gone once the statement ends. The permit is a local and keeps the gate
    // until the coroutine returns.
    auto holder = start([](CallLeg& state, std::shared_ptr<Hold> hold) -> asio::awaitable<bool> {
        const auto permit = co_await state.screen_gate.acquire();
        co_await hold->pass();
        co_return true;
    }(*s.h.app.state, hold));
    // The gate must be held before the remote share is announced, or the stop could run at once.
    ASSERT_TRUE(eventually([&] { return hold->reached(); }));

    auto remote_screen = std::make_shared<FakeRemotePublication>("TR_a_scr", TrackSource::screen_share, false);
    auto remote = std::make_shared<FakeRemoteParticipant>();
    remote->identity_ = "a:desk";
    remote->publications_ = {remote_screen};
    std::shared_ptr<Room> room = s.h.rooms->room(0);
    std::shared_ptr<FramesSink> frames = s.h.frames;
    Forwarders forwarders;
    RoomTaskContext context{s.h.app, room, frames, s.id(), forwarders};
    // The judgement is made now, against the present token. The stop it causes has to wait for the
    // gate.
    ScreenYieldHandler().handle(room_event::TrackPublished{remote, remote_screen}, context);

    // The share judged ends and a new one takes its place before the stop gets the gate.
    s.h.app.state->with_slot([&](Slot& slot) { slot.leg->screen->token = s.h.app.state->next_screen_token(); });
    // Only after the token has changed; the waiting stop then finds another token than the one it
    // was given and leaves the share alone.
    hold->release();
    EXPECT_TRUE(holder.get());
    // Any queued stop has run once a later command gets the gate.
    EXPECT_TRUE(set_share(s.h, true));
    EXPECT_TRUE(sharing(s.h));
    // The first share's publication was never taken down, as the test only exchanged its token.
    EXPECT_FALSE(s.h.journal->has("unpublish TR_screen1 r1"));
}

TEST(YieldsTo, ARemoteShareDuringTheStartIsSettledAtItsEnd) {
    struct Row {
        const char* name;
        std::vector<std::string> remotes;  // seen while the picker is open, in order
        std::chrono::steady_clock::duration age;
        bool stops;
    };
    // The local identity is "me:laptop", which sorts after "a:desk" and before "z:desk". In the
    // third row "z:desk" overwrites "a:desk", so the share stays although the first remote alone
    // would have stopped it.
    const std::vector<Row> rows = {
        {"remote sorts first: the local share stops", {"a:desk"}, 0s, true},
        {"remote sorts after: the local share stays", {"z:desk"}, 0s, false},
        {"only the later of two is remembered", {"a:desk", "z:desk"}, 0s, false},
        {"a remote share seen 2 s before the end is dropped", {"a:desk"}, 2s, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sharing s;
        auto hold = std::make_shared<Hold>();
        s.h.screen->hold = hold;
        auto on = start(call_set_screen_share(s.h.app, true, s.h.frames));
        ASSERT_TRUE(eventually([&] { return hold->reached(); }));
        // There is no share to give a token for yet, so the answer is empty, but the remote is
        // remembered in pending_yield for the end of the start.
        for (const auto& remote : row.remotes) EXPECT_FALSE(yields_to(s.h.app, s.id(), remote));
        // Relies on the loop above having set pending_yield. Making it 2 s older stands for a
        // picker left open that long.
        s.h.app.state->with_slot([&](Slot& slot) { slot.leg->pending_yield->at -= row.age; });
        hold->release();
        EXPECT_TRUE(on.get());
        if (row.stops) {
            // Waited for, as the start may answer before the stop that follows it has run.
            EXPECT_TRUE(eventually([&] { return !sharing(s.h); }));
            EXPECT_TRUE(eventually([&] { return s.h.journal->has("unpublish TR_screen1 r1"); }));
        } else {
            // A queued stop would have run by the time a later command got the gate.
            EXPECT_TRUE(set_share(s.h, true));
            EXPECT_TRUE(sharing(s.h));
        }
    }
}

}  // namespace
}  // namespace halvoren::call_leg::testing

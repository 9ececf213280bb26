// The participant list the page receives: golden form, flags from publications, userId.
#include <gtest/gtest.h>

#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/mic_mute.hpp"
#include "call_leg/participant_view.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

// The payload is compared as text, so key order and the absence of spaces count as well as the
// values. The leg has no room here, which gives one local entry with empty identity, name and
// userId and a quality of 0.
TEST(ParticipantView, PlaceholderIsByteExactWithSortedKeys) {
    struct Row {
        const char* name;
        bool muted;
        bool camera_starting;
        const char* json;
    };
    const std::vector<Row> rows = {
        {"fresh leg", false, false,
         R"([{"cameraEnabled":false,"identity":"","isLocal":true,"micEnabled":true,"name":"","quality":0,"screenShareEnabled":false,"speaking":false,"userId":""}])"},
        {"muted before connect", true, false,
         R"([{"cameraEnabled":false,"identity":"","isLocal":true,"micEnabled":false,"name":"","quality":0,"screenShareEnabled":false,"speaking":false,"userId":""}])"},
        {"camera being opened", false, true,
         R"([{"cameraEnabled":true,"identity":"","isLocal":true,"micEnabled":true,"name":"","quality":0,"screenShareEnabled":false,"speaking":false,"userId":""}])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto journal = std::make_shared<Journal>();
        // Built directly, without a harness or a connect. Its room is left unset, which is what
        // selects the placeholder entry.
        Leg leg(nullptr, std::make_shared<FakeAudioTrack>(journal, "t"), 1);
        // Without a room, micEnabled follows the track's own muted flag.
        leg.mic_track->set_muted(row.muted);
        // This flag alone turns cameraEnabled on: no camera has been published, yet the page is
        // told it is on.
        leg.camera_starting = row.camera_starting;
        RecordingEmitter emitter;
        emit_participants(emitter, leg);
        ASSERT_EQ(emitter.count(), 1u);
        EXPECT_EQ(emitter.events()[0].name, "call-leg-participants");
        EXPECT_EQ(emitter.events()[0].payload, row.json);
    }
}

// Only the first colon cuts, so "a:b:c" gives "a". Without a colon the whole identity is the
// userId, and ":x" gives an empty one. The "ü" row shows that a name of more than one byte comes
// through whole.
TEST(ParticipantView, UserIdIsTheIdentityUpToItsFirstColon) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"u123:device7", "u123"}, {"u123", "u123"}, {"a:b:c", "a"}, {":x", ""}, {"", ""}, {"ü:1", "ü"},
    };
    for (const auto& [identity, expected] : rows) EXPECT_EQ(user_id_of(identity), expected) << identity;
}

// One unmuted publication is enough to set the flag of its source: a muted and an unmuted camera
// together give camera on. Screen-share audio and unknown sources set none of the three flags.
TEST(ParticipantView, RemoteFlagsComeFromUnmutedPublicationsOfEachSource) {
    using S = TrackSource;
    struct Pub {
        S source;
        bool muted;
    };
    struct Row {
        const char* name;
        std::vector<Pub> publications;
        bool mic, camera, screen;
    };
    const std::vector<Row> rows = {
        {"nothing published", {}, false, false, false},
        {"microphone", {{S::microphone, false}}, true, false, false},
        {"muted microphone", {{S::microphone, true}}, false, false, false},
        {"only a muted camera", {{S::camera, true}}, false, false, false},
        {"a muted and an unmuted camera", {{S::camera, true}, {S::camera, false}}, false, true, false},
        {"screen share", {{S::screen_share, false}}, false, false, true},
        {"only screen-share audio", {{S::screen_share_audio, false}}, false, false, false},
        {"unknown source counts for nothing", {{S::unknown, false}}, false, false, false},
        {"everything", {{S::microphone, false}, {S::camera, false}, {S::screen_share, false}}, true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeRemoteParticipant p;
        p.identity_ = "bob:phone";
        p.name_ = "Bob";
        int n = 0;
        for (const auto& pub : row.publications) {
            // Numbering the sids TR0, TR1 and so on keeps two publications of the same source
            // distinct.
            p.publications_.push_back(std::make_shared<FakeRemotePublication>("TR" + std::to_string(n++), pub.source, pub.muted));
        }
        const auto view = remote_view(p);
        EXPECT_EQ(view.mic_enabled, row.mic);
        EXPECT_EQ(view.camera_enabled, row.camera);
        EXPECT_EQ(view.screen_share_enabled, row.screen);
        EXPECT_FALSE(view.is_local);
        // The identity is "bob:phone" in each row, so the userId does not depend on what is
        // published.
        EXPECT_EQ(view.user_id, "bob");
    }
}

// Poor and lost both map to 1. The value 0 is not among these results; it appears in the
// placeholder list sent before there is a room.
TEST(ParticipantView, QualityNumbers) {
    EXPECT_EQ(quality_number(ConnectionQuality::excellent), 3);
    EXPECT_EQ(quality_number(ConnectionQuality::good), 2);
    EXPECT_EQ(quality_number(ConnectionQuality::poor), 1);
    EXPECT_EQ(quality_number(ConnectionQuality::lost), 1);
}

// Three remotes and the local entry make four. The remotes follow in the order the room holds
// them, and their qualities lost, excellent and good are given so that the first one checks the 1
// for lost.
TEST(ParticipantView, JoinedLegListsTheLocalEntryFirstThenEveryRemote) {
    auto journal = std::make_shared<Journal>();
    auto room = std::make_shared<FakeRoom>(journal, "r");
    // Set on the local participant only, so "speaking" must be true in entry 0 and false in entry
    // 1.
    room->local_->speaking_ = true;
    // Only the first element spells out std::pair. The list's type is deduced from it, and the
    // braces after it convert to that type.
    for (auto [id, quality] : {std::pair{"a:1", ConnectionQuality::lost}, {"b", ConnectionQuality::excellent},
                               {"c:x:y", ConnectionQuality::good}}) {
        auto p = std::make_shared<FakeRemoteParticipant>();
        p->identity_ = id;
        p->name_ = std::string("name ") + id;
        p->quality_ = quality;
        room->remotes_.push_back(p);
    }
    Leg leg(nullptr, std::make_shared<FakeAudioTrack>(journal, "t"), 4);
    // With a room set, the list is built from its participants instead of the placeholder.
    leg.room = room;
    const auto list = participants_list(leg);
    ASSERT_EQ(list.size(), 4u);
    // The local microphone counts as on although this test publishes nothing, because the leg's
    // track is not muted. The remote below, also without publications, has it off.
    EXPECT_EQ(list[0].dump(),
              R"({"cameraEnabled":false,"identity":"me:laptop","isLocal":true,"micEnabled":true,"name":"Me","quality":3,"screenShareEnabled":false,"speaking":true,"userId":"me"})");
    EXPECT_EQ(list[1].dump(),
              R"({"cameraEnabled":false,"identity":"a:1","isLocal":false,"micEnabled":false,"name":"name a:1","quality":1,"screenShareEnabled":false,"speaking":false,"userId":"a"})");
    EXPECT_EQ(list[2]["userId"], "b");
    EXPECT_EQ(list[3]["userId"], "c");
    // Comparing dumped text cannot tell a signed 1 from an unsigned one, so the number's type is
    // checked separately.
    EXPECT_TRUE(list[1]["quality"].is_number_unsigned());
    int locals = 0;
    // Each bool adds 0 or 1, so a sum of 1 means exactly one entry is marked local.
    for (const auto& entry : list) locals += entry["isLocal"].get<bool>();
    EXPECT_EQ(locals, 1);
}

TEST(ParticipantView, EmitCurrentSendsOnlyForTheOpenLeg) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    // The rows share one harness and must run in this order, as each starts from the state the row
    // before left. The first open makes leg 1, the second row's open makes leg 2, and the last row
    // closes it. Id 1 therefore sends in the first row and nothing in the second.
    const struct {
        const char* name;
        std::function<void()> before;
        std::uint64_t id;
        std::size_t sent;
    } rows[] = {
        {"open leg", [] {}, 1, 1},
        {"replaced leg", [&] { ASSERT_TRUE(call_open_microphone(h.app)); }, 1, 0},
        {"new leg", [] {}, 2, 1},
        {"closed leg", [&] { call_close(*h.app.state); }, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.before();
        // Counted after before() has run, so that events sent by opening or closing a leg are not
        // taken for the work of emit_current.
        const auto before = h.emitter->count();
        emit_current(h.app, row.id);
        EXPECT_EQ(h.emitter->count() - before, row.sent);
    }
}

}  // namespace
}  // namespace halvoren::call_leg::testing

// Muting the microphone at each stage of a leg.
#include <gtest/gtest.h>

#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/mic_mute.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

// How far the leg gets before the mute calls. Connected includes opened: the loop opens the
// microphone for both stages and connects only for the last.
enum class Stage { no_leg, opened, connected };

TEST(MicMute, GoesToTheTrackBeforeThePublishAndThroughThePublicationAfter) {
    struct Row {
        const char* name;
        Stage stage;
        std::vector<bool> calls;
        std::vector<std::string> journal;  // mute lines in order
        std::optional<bool> last_mic_enabled;  // none: no list sent
        std::size_t lists;
    };
    // An open leg has only its track to mute. Once connected, a single call writes two lines, the
    // track first and then the publication, so muting and unmuting gives four lines but two lists.
    const std::vector<Row> rows = {
        {"no leg", Stage::no_leg, {false}, {}, {}, 0},
        {"open leg, mute", Stage::opened, {false}, {"mute track 1"}, false, 1},
        {"open leg, mute twice", Stage::opened, {false, false}, {"mute track 1", "mute track 1"}, false, 2},
        {"open leg, mute then unmute", Stage::opened, {false, true}, {"mute track 1", "unmute track 1"}, true, 2},
        {"connected, mute", Stage::connected, {false}, {"mute track 1", "mute publication r1"}, false, 1},
        {"connected, unmute", Stage::connected, {false, true},
         {"mute track 1", "mute publication r1", "unmute track 1", "unmute publication r1"}, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        if (row.stage != Stage::no_leg) {
            ASSERT_TRUE(call_open_microphone(h.app));
        }
        if (row.stage == Stage::connected) {
            ASSERT_TRUE(run_now(call_connect(h.app, "wss://m", "t", h.frames)));
        }
        // Both baselines are taken after the leg reached its stage, so what opening and connecting
        // wrote is not counted against the row.
        const auto lists_before = h.emitter->named(participants_event).size();
        const auto journal_before = h.journal->lines().size();
        for (bool enabled : row.calls) call_set_mic(h.app, enabled);

        const auto lines = h.journal->lines();
        std::vector<std::string> mutes;
        for (auto i = journal_before; i < lines.size(); ++i) {
            // "unmute" contains "mute", so this one search collects both directions.
            if (lines[i].find("mute") != std::string::npos) mutes.push_back(lines[i]);
        }
        EXPECT_EQ(mutes, row.journal);
        const auto lists = h.emitter->named(participants_event);
        // An assertion, because back() below needs at least one list. The rows that set
        // last_mic_enabled expect one or two.
        ASSERT_EQ(lists.size() - lists_before, row.lists);
        if (row.last_mic_enabled) {
            const auto local = nlohmann::json::parse(lists.back().payload)[0];
            EXPECT_EQ(local["micEnabled"], *row.last_mic_enabled);
        }
    }
}

TEST(MicMute, MutedBeforeConnectJoinsMuted) {
    Harness h;
    ASSERT_TRUE(call_open_microphone(h.app));
    // Muted while there is no room yet. The connect that follows has to carry the state over into
    // the publish.
    call_set_mic(h.app, false);
    ASSERT_TRUE(run_now(call_connect(h.app, "wss://m", "t", h.frames)));
    const auto room = h.rooms->room(0);
    ASSERT_NE(room, nullptr);
    // The room saw the microphone published already muted, and the last list tells the page the
    // same.
    EXPECT_TRUE(room->published_muted.load());
    const auto lists = h.emitter->named(participants_event);
    EXPECT_EQ(nlohmann::json::parse(lists.back().payload)[0]["micEnabled"], false);
}

}  // namespace
}  // namespace halvoren::call_leg::testing

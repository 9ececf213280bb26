// The room-event task: what the page hears for each room event, and how the task ends.
#include <gtest/gtest.h>

#include "call_leg/connect.hpp"
#include "call_leg/forwarders.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/room_task.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for remote-video forwarding: one long-running task per subscribed video sid.
class ForwardingHandler final : public RoomEventHandler {
public:
    explicit ForwardingHandler(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    void handle(const RoomEvent& event, RoomTaskContext& context) override {
        if (auto* sub = std::get_if<room_event::TrackSubscribed>(&event)) {
            // Audio returns before anything is put, which is why "forwarder started TR_mic" must
            // not appear in the journal.
            if (sub->publication->kind() != TrackKind::video) return;
            // Copied, because the task goes on after handle() has returned and cannot rely on the
            // event.
            const std::string sid = sub->publication->sid();
            // Putting a sid that is already there replaces its task, and the old one is stopped.
            context.forwarders.put(sid, spawn_task(context.app.state->executor(), [journal = journal_, sid]() {
                // The lambda hands its captures to forward() as arguments. A coroutine keeps its
                // parameters in its own frame, whereas the captures of a lambda that is itself a
                // coroutine end with the lambda object.
                return forward(journal, sid);
            }));
        } else if (auto* unsub = std::get_if<room_event::TrackUnsubscribed>(&event)) {
            context.forwarders.remove(unsub->publication->sid());
        }
    }

private:
    static asio::awaitable<void> forward(std::shared_ptr<Journal> journal, std::string sid) {
        // The note is written by a destructor, so it appears however the task ends: by a cancelled
        // wait that throws or by the destruction of the coroutine's frame. It holds its own copies
        // of the journal and the sid.
        struct Stopped {
            std::shared_ptr<Journal> journal;
            std::string sid;
            ~Stopped() { journal->note("forwarder stopped " + sid); }
        } stopped{journal, sid};
        // Noted after the guard exists, so a forwarder that wrote "started" also writes "stopped"
        // when it ends.
        journal->note("forwarder started " + sid);
        // Far longer than a test runs, so in practice only cancellation ends the wait.
        asio::steady_timer forever(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await forever.async_wait(asio::use_awaitable);
    }
    std::shared_ptr<Journal> journal_;
};

std::shared_ptr<FakeRemoteParticipant> bob() {
    auto p = std::make_shared<FakeRemoteParticipant>();
    p->identity_ = "bob:phone";
    p->name_ = "Bob";
    p->quality_ = ConnectionQuality::poor;
    return p;
}

// Turns events into short lines. A participant list becomes one word, as its content is not the
// matter here. Other names lose their prefix and keep the raw payload: "call-leg-quality" with
// payload 3 becomes "quality 3", and a state keeps the quotes of its JSON string.
std::vector<std::string> page_view(const std::vector<SentEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (e.name == "call-leg-participants") out.push_back("participants");
        else out.push_back(e.name.substr(std::string("call-leg-").size()) + " " + e.payload);
    }
    return out;
}

// With none, the events themselves finish the task or it is left running until the abort at the
// end of the loop.
enum class Ending { none, end_stream, abort_task };

struct TaskCase {
    const char* name;
    bool close_leg_first;  // the task's leg is closed before its events arrive
    std::vector<RoomEvent> events;
    Ending ending;
    std::vector<std::string> page;
    bool forwarder_stopped;
};

TEST(RoomTask, EventSequences) {
    const auto remote = bob();
    auto camera = std::make_shared<FakeRemotePublication>("TR_cam", TrackSource::camera, false);
    auto mic = std::make_shared<FakeRemotePublication>("TR_mic", TrackSource::microphone, false);
    using namespace room_event;
    // The track may be null because ForwardingHandler looks only at the publication.
    const RoomEvent subscribe_camera = TrackSubscribed{remote, camera, nullptr};
    // In the first case the local quality change sends its number and then a list, while bob's
    // sends a list alone. Reconnecting and Reconnected send a state and then a list. Disconnected
    // sends only its state, and the event queued after it reaches nobody.
    const std::vector<TaskCase> cases = {
        {"a whole call",
         false,
         {ParticipantJoined{remote}, subscribe_camera, TrackSubscribed{remote, mic, nullptr},
          ConnectionQualityChanged{"me:laptop", true, ConnectionQuality::excellent},
          ConnectionQualityChanged{"bob:phone", false, ConnectionQuality::poor}, Reconnecting{}, Reconnected{},
          Other{"track_muted"}, ConnectionQualityChanged{"me:laptop", true, ConnectionQuality::lost}, Disconnected{},
          Other{"after the end"}},
         Ending::none,
         {"participants", "participants", "participants", "quality 3", "participants", "participants",
          "state \"reconnecting\"", "participants", "state \"connected\"", "participants", "participants",
          "quality 1", "participants", "state \"disconnected\""},
         true},
        {"stream ends without a word", false, {subscribe_camera}, Ending::end_stream,
         {"participants", "state \"disconnected\""}, true},
        {"aborted by the leg's close", false, {subscribe_camera}, Ending::abort_task, {"participants"}, true},
        {"events of a closed leg reach nobody",
         true,
         {subscribe_camera, Reconnecting{}, ConnectionQualityChanged{"me:laptop", true, ConnectionQuality::good},
          Reconnected{}},
         Ending::end_stream,
         {},
         true},
        {"unsubscribed track stops its forwarder", false,
         {subscribe_camera, TrackUnsubscribed{remote, camera}}, Ending::none, {"participants", "participants"}, true},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto journal = std::make_shared<Journal>();
        Harness h({std::make_shared<ForwardingHandler>(journal)});
        ASSERT_TRUE(call_open_microphone(h.app));
        auto channel = make_event_channel();
        // The test and the task share the channel. Once the test has dropped its own pointer, the
        // expiry of this one shows that the task has released the channel too.
        std::weak_ptr<RoomEventChannel> channel_alive = channel;
        auto task = start_room_task(h.app, std::make_shared<FakeRoom>(h.journal, "r1"),
                                    std::make_unique<SharedRoomEvents>(channel), h.frames, 1);
        if (c.close_leg_first) call_close(*h.app.state);
        // Taken after the leg was opened and perhaps closed, so only what the task sends is
        // compared.
        const auto before = h.emitter->count();

        for (const auto& event : c.events) channel->push(event);
        if (c.ending == Ending::end_stream) channel->end();
        // Waits for at least the expected number. An empty page passes at once; surplus events are
        // caught by the exact comparison further down.
        EXPECT_TRUE(eventually([&] { return h.emitter->count() - before >= c.page.size(); }));
        // Aborting only after the page was heard makes sure the subscription had been handled. An
        // earlier abort could leave no forwarder to stop.
        if (c.ending == Ending::abort_task) task.abort();
        EXPECT_EQ(eventually([&] { return journal->has("forwarder stopped TR_cam"); }), c.forwarder_stopped);
        // An empty page must come with an ending other than none: back() needs an element, and the
        // || reaches it only for none.
        if (c.ending != Ending::none || c.page.back() == "state \"disconnected\"") {
            // The test's own pointer has to go first, or the channel could not expire.
            channel.reset();
            EXPECT_TRUE(eventually([&] { return channel_alive.expired(); })) << "the task has ended";
        }
        // Leaves time for an event too many to arrive before the exact comparison.
        std::this_thread::sleep_for(20ms);
        const auto all = h.emitter->events();
        EXPECT_EQ(page_view({all.begin() + static_cast<long>(before), all.end()}), c.page);
        EXPECT_FALSE(journal->has("forwarder started TR_mic")) << "audio starts no forwarder";
        // Ends the task of the case that neither disconnects nor has an ending of its own.
        task.abort();
    }
}

TEST(RoomTask, SameSidSubscribedTwiceReplacesItsForwarder) {
    auto journal = std::make_shared<Journal>();
    Harness h({std::make_shared<ForwardingHandler>(journal)});
    ASSERT_TRUE(call_open_microphone(h.app));
    auto channel = make_event_channel();
    auto room = std::make_shared<FakeRoom>(h.journal, "r1");
    auto task = start_room_task(h.app, room, std::make_unique<SharedRoomEvents>(channel), h.frames, 1);
    auto camera = std::make_shared<FakeRemotePublication>("TR_cam", TrackSource::camera, false);
    channel->push(room_event::TrackSubscribed{bob(), camera, nullptr});
    // The first forwarder must be running before it is replaced. One cancelled before its first
    // step would write neither line, and the counts below would not be reached.
    ASSERT_TRUE(eventually([&] { return journal->has("forwarder started TR_cam"); }));
    channel->push(room_event::TrackSubscribed{bob(), camera, nullptr});
    // The old forwarder stops before the new one starts; wait for both.
    EXPECT_TRUE(eventually([&] {
        const auto now = journal->lines();
        return journal->has("forwarder stopped TR_cam") &&
               std::count(now.begin(), now.end(), "forwarder started TR_cam") == 2;
    }));
    // Aborting the room task takes the second forwarder with it, which makes the second "stopped"
    // line.
    task.abort();
    EXPECT_TRUE(eventually([&] {
        const auto now = journal->lines();
        return std::count(now.begin(), now.end(), "forwarder stopped TR_cam") == 2;
    }));
}

}  // namespace
}  // namespace halvoren::call_leg::testing

/*
 * Sends notifications through notify_message to a fake service on the session bus and checks both
 * directions: what the service receives, and what comes back to the sender on a click, a close or
 * a refusal. The notify helper blocks until the sending coroutine has finished, while the answer
 * arrives later and lands in a Clicks object. The fixture starts a fake for each test and counts
 * waiting threads against a baseline, so a test can tell when a notification is done with. Most
 * tests follow one order: send, wait for the call to get its identifier, answer with that
 * identifier, wait for the threads to end, then read the clicks.
 */
#include "fake_notification_service.hpp"
#include "framework/runtime.hpp"
#include "shell/notifications/notification_permission.hpp"
#include "shell/notifications/notify_message.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

namespace halvoren::notifications {
namespace {

using testing::FakeNotificationService;
using testing::waiting_thread_count;
using namespace std::chrono_literals;

// What the shell would see: every target handed to on_clicked.
struct Clicks : std::enable_shared_from_this<Clicks> {
    // Guards both vectors, since callbacks may come from another thread while the test reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<nlohmann::json> targets;
    std::vector<std::string> tokens;

    // The callback holds a shared_ptr to this object, so a late answer still has somewhere to
    // write after the test body is left. The object must therefore be owned by a shared_ptr before
    // this is called.
    OnClicked callback() {
        return [self = shared_from_this()](const nlohmann::json& target, const std::string& token) {
            std::lock_guard lock(self->mutex);
            self->targets.push_back(target);
            self->tokens.push_back(token);
            self->changed.notify_all();
        };
    }
    // Returns what has arrived after at most five seconds, even if that is fewer than count, so
    // callers check the size themselves.
    std::vector<nlohmann::json> wait_for(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return targets.size() >= count; });
        return targets;
    }
    std::vector<nlohmann::json> seen() {
        std::lock_guard lock(mutex);
        return targets;
    }
    std::vector<std::string> seen_tokens() {
        std::lock_guard lock(mutex);
        return tokens;
    }
};

// Blocks the calling thread until the coroutine has its result. That result covers the sending
// only; a click is reported later through on_clicked.
std::expected<void, std::string> notify(const NotifyArgs& args, OnClicked on_clicked) {
    return asio::co_spawn(framework::Runtime::instance().tasks(), notify_message(args, std::move(on_clicked)),
                          asio::use_future)
        .get();
}

NotifyArgs message(nlohmann::json target = nlohmann::json::object()) {
    return NotifyArgs{"Ada", "lunch?", std::move(target), false, std::nullopt};
}

class NotifyMessageTest : public ::testing::Test {
protected:
    // The bus is probed first so that a missing one fails with a clear message. The baseline is
    // taken before the test sends anything, so later counts are relative to it.
    void SetUp() override {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(bus, nullptr) << "these tests need a session bus";
        g_object_unref(bus);
        service = std::make_unique<FakeNotificationService>();
        threads_before = waiting_thread_count();
    }

    // Waits until this test's notifications have exactly `extra` waiting threads.
    bool waiting_threads_become(std::size_t extra) {
        // Polls every 10 ms for up to five seconds. The match is exact: with a baseline of 1 and
        // extra 2, only a count of 3 passes.
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(10ms))
            if (waiting_thread_count() == threads_before + extra) return true;
        return false;
    }
    bool waiting_threads_ended() { return waiting_threads_become(0); }

    std::unique_ptr<FakeNotificationService> service;
    std::size_t threads_before = 0;
    std::shared_ptr<Clicks> clicks = std::make_shared<Clicks>();
};

TEST_F(NotifyMessageTest, SendsExactlyTheNotificationAsked) {
    struct Case {
        const char* name;
        NotifyArgs args;
        std::map<std::string, std::string> hints;
        int32_t expire_timeout;
        bool closed_at_once;
    };
    const std::map<std::string, std::string> sound{{"sound-name", "'message-new-instant'"}};
    // Expiry cases: no value is sent as -1, the protocol's "service decides", and 30000 goes
    // through unchanged. Zero means "never expires" in the protocol, so it is sent as 1 and
    // followed by a close call. 4294967295 does not fit the signed field and is cut to 2147483647.
    const std::vector<Case> cases{
        {"default expiry, with sound", {"Ada", "lunch?", {{"channel", "c1"}}, false, std::nullopt}, sound, -1, false},
        {"30 seconds, silent", {"Grüße 👋", "line one\nline two", nullptr, true, 30000u}, {}, 30000, false},
        {"expires at once", {"", "", "x", false, 0u}, sound, 1, true},
        {"longer than the protocol can say", {"t", "b", 1, true, 4294967295u}, {}, 2147483647, false},
    };
    // The application name and icon are expected to be the running binary's file name, read here
    // from the same process so that renaming the test binary breaks nothing.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").filename().string();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(notify(c.args, clicks->callback()).has_value());
        // One fake serves all cases and its record grows, so case i waits for i + 1 calls and
        // looks at the last.
        const auto calls = service->wait_for_notify_calls(i + 1);
        ASSERT_EQ(calls.size(), i + 1);
        const auto& call = calls.back();
        EXPECT_EQ(call.app_name, executable);
        EXPECT_EQ(call.replaces_id, 0u);
        EXPECT_EQ(call.icon, executable);
        EXPECT_EQ(call.summary, c.args.title);
        EXPECT_EQ(call.body, c.args.body);
        EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Open"}));
        EXPECT_EQ(call.hints, c.hints);
        EXPECT_EQ(call.expire_timeout, c.expire_timeout);
        // Read without polling, so the close for a zero expiry must have reached the fake by now.
        const auto closes = service->close_calls();
        EXPECT_EQ(std::ranges::count(closes, call.id), c.closed_at_once ? 1 : 0);
        // Ends the wait for this notification; otherwise its thread could still be there at the
        // final thread check.
        if (!c.closed_at_once) service->close(call.id, 1);
    }
    EXPECT_TRUE(waiting_threads_ended());
    EXPECT_TRUE(clicks->seen().empty());
}

// Whatever others wrote stays text: a service that reads bodies as markup gets it escaped, one
// that does not gets it as written. The summary is never markup.
TEST(NotifyMessageMarkup, TextFromOthersNeverBecomesMarkup) {
    const std::string body = "Mallory <b>&</b>: <a href=\"https://x.test\">see</a> <img src=\"file:///etc/passwd\"/>";
    // Only the angle brackets and the ampersand are replaced; the double quotes stay as they are.
    const std::string escaped =
        "Mallory &lt;b&gt;&amp;&lt;/b&gt;: &lt;a href=\"https://x.test\"&gt;see&lt;/a&gt; &lt;img src=\"file:///etc/passwd\"/&gt;";
    struct Case {
        const char* what;
        std::vector<std::string> capabilities;
        std::string body;
    };
    const Case cases[] = {
        {"a service that reads markup", {"actions", "body", "body-markup"}, escaped},
        {"a service of plain text", {"actions", "body"}, body},
    };
    // Each case needs a fake with its own capabilities, which is why this test does not use the
    // fixture and its default one. The record starts empty each time, so one call is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNotificationService service(c.capabilities);
        auto clicks = std::make_shared<Clicks>();
        ASSERT_TRUE(notify({"<i>Mallory</i>", body, nullptr, true, std::nullopt}, clicks->callback()).has_value());
        const auto calls = service.wait_for_notify_calls(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].body, c.body);
        EXPECT_EQ(calls[0].summary, "<i>Mallory</i>");
        service.close(calls[0].id, 2);
    }
}

// The bus carries only valid UTF-8; a stray byte must not cost the whole notification.
TEST_F(NotifyMessageTest, StrayBytesArriveAsReplacementCharacters) {
    // 0xFF can never occur in UTF-8, and 0xC3 opens a two-byte sequence that the end of the text
    // cuts off. Each becomes one U+FFFD, and the text around it is kept.
    ASSERT_TRUE(notify({"bad \xff title", "cut \xc3", nullptr, true, std::nullopt}, clicks->callback()).has_value());
    const auto calls = service->wait_for_notify_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].summary, "bad \uFFFD title");
    EXPECT_EQ(calls[0].body, "cut \uFFFD");
    service->close(calls[0].id, 2);
    EXPECT_TRUE(waiting_threads_ended());
}

TEST_F(NotifyMessageTest, ClickHandsBackTheTargetOnceAndUnchanged) {
    // An empty object, null and an empty array must stay distinct, so a sender that folded them
    // into one "no target" value would fail here.
    const std::vector<nlohmann::json> targets{
        nlohmann::json::object(),
        nlohmann::json::parse(R"({"kind":"message","team":"t1","channel":"c9","message":42,"thread":null,
                                  "extra":{"nested":[1,2.5,"three",false]}})"),
        nullptr,
        "a plain string",
        nlohmann::json::array(),
    };
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(targets[i].dump());
        ASSERT_TRUE(notify(message(targets[i]), clicks->callback()).has_value());
        const auto id = service->wait_for_notify_calls(i + 1).at(i).id;
        // Acted on twice, and closed after: only the first answer counts.
        service->invoke_action(id, "default");
        service->invoke_action(id, "default");
        service->close(id, 2);
        // The clicks are counted only once the waiting thread is gone, so a second delivery from
        // it would show up as one target too many.
        ASSERT_TRUE(waiting_threads_ended());
        const auto seen = clicks->seen();
        ASSERT_EQ(seen.size(), i + 1);
        EXPECT_EQ(seen.back(), targets[i]);
        EXPECT_EQ(seen.back().type(), targets[i].type());
    }
}

// The token lets the raised window past focus-stealing prevention; it belongs to one notification.
TEST_F(NotifyMessageTest, ClickCarriesTheActivationTokenOfItsOwnNotification) {
    ASSERT_TRUE(notify(message(), clicks->callback()).has_value());
    ASSERT_TRUE(notify(message(), clicks->callback()).has_value());
    const auto calls = service->wait_for_notify_calls(2);
    // Both notifications must be waiting before the first click, so that a token handed to the
    // wrong one would be noticed.
    ASSERT_TRUE(waiting_threads_become(2));
    service->invoke_action(calls[0].id, "default", "token-of-the-first");
    // The first click must be recorded before the second is sent, because the tokens are compared
    // in order of arrival.
    ASSERT_EQ(clicks->wait_for(1).size(), 1u);
    // A service without activation tokens: the click comes with an empty one.
    service->invoke_action(calls[1].id, "default");
    ASSERT_TRUE(waiting_threads_ended());
    EXPECT_EQ(clicks->seen_tokens(), (std::vector<std::string>{"token-of-the-first", ""}));
}

TEST_F(NotifyMessageTest, ClosingGivesNoClick) {
    // The reason doubles as a one-based call count: reason 3 waits for three calls and takes the
    // one at index 2.
    for (uint32_t reason : {1u, 2u, 3u, 4u}) {  // expired, dismissed, closed by call, undefined
        SCOPED_TRACE(reason);
        ASSERT_TRUE(notify(message(), clicks->callback()).has_value());
        const auto id = service->wait_for_notify_calls(reason).at(reason - 1).id;
        service->close(id, reason);
        ASSERT_TRUE(waiting_threads_ended());
        // A click after the close is no longer listened for.
        service->invoke_action(id, "default");
    }
    // A click that should not come cannot be waited for, so a wrong one gets 50 ms to arrive.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(clicks->seen().empty());
}

TEST_F(NotifyMessageTest, TwoAtOnceAreAnsweredIndependently) {
    auto& pool = framework::Runtime::instance().tasks();
    const NotifyArgs first{"one", "b", {{"n", 1}}, false, std::nullopt};
    const NotifyArgs second{"two", "b", {{"n", 2}}, true, std::nullopt};
    // Spawned directly, because notify() would not return until the first was sent and the two
    // would never overlap.
    auto a = asio::co_spawn(pool, notify_message(first, clicks->callback()), asio::use_future);
    auto b = asio::co_spawn(pool, notify_message(second, clicks->callback()), asio::use_future);
    ASSERT_TRUE(a.get().has_value());
    ASSERT_TRUE(b.get().has_value());
    auto calls = service->wait_for_notify_calls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(waiting_threads_become(2));
    // The fake numbers the calls in the order they arrive, which is either order.
    if (calls[0].summary != "one") std::swap(calls[0], calls[1]);
    ASSERT_EQ(calls[0].summary, "one");
    ASSERT_EQ(calls[1].summary, "two");
    EXPECT_NE(calls[0].id, calls[1].id);

    // A click on the second and a close of the first: neither takes the other's answer.
    service->invoke_action(calls[1].id, "default");
    ASSERT_EQ(clicks->wait_for(1).size(), 1u);
    service->close(calls[0].id, 2);
    ASSERT_TRUE(waiting_threads_ended());
    // Only {"n": 2} may be there; the close of the first adds nothing.
    EXPECT_EQ(clicks->seen(), std::vector<nlohmann::json>{second.target});
}

TEST_F(NotifyMessageTest, RefusalIsTheServicesTextAndStartsNoThread) {
    service->refuse_next("org.freedesktop.Notifications.Error.Refused", "notifications are switched off");
    const auto result = notify(message(), clicks->callback());
    ASSERT_FALSE(result.has_value());
    // GDBus normally puts the D-Bus error name in front of a remote error's message; the caller is
    // to get the bare message.
    EXPECT_EQ(result.error(), "notifications are switched off");
    // Compared at once rather than polled, since a refused notification must not leave a thread
    // even briefly.
    EXPECT_EQ(waiting_thread_count(), threads_before);
}

// Runs outside the fixture, so no fake is started, and it needs a bus on which nothing else
// provides the notification service. Permission is reported as granted regardless of whether a
// service is there.
TEST(NotifyMessageWithoutService, FailsWithTheBusErrorAndPermissionIsStillGranted) {
    const auto result = notify(message(), [](const nlohmann::json&, const std::string&) {});
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().find("org.freedesktop.Notifications"), std::string::npos) << result.error();
    EXPECT_EQ(notification_permission(), "granted");
    EXPECT_EQ(request_notification_permission(), "granted");
}

}  // namespace
}  // namespace halvoren::notifications

/*
 * Checks how a ResponseWaiter ends when no user answer comes: its connection closes, its time
 * limit passes, or it is abandoned. The blocking wait_for runs on a second thread through
 * std::async, and the test acts on the waiter or its connection from outside. Identifier 7 belongs
 * to no notification sent here, so nothing but the tested event should end the wait.
 */
#include "shell/notifications/response_waiter.hpp"

#include <gtest/gtest.h>

#include <future>

namespace halvoren::notifications {
namespace {

using namespace std::chrono_literals;

// A waiter on a connection that goes away reports it instead of waiting forever.
TEST(ResponseWaiter, ClosedConnectionIsAFailure) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr) << error->message;
    // A private connection, because closing the shared one from g_bus_get_sync would hit every
    // other user in the process, and that one by default ends the process when it closes.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(connection, nullptr) << error->message;

    auto waiter = std::make_unique<ResponseWaiter>(connection, 20ms);
    auto answer = std::async(std::launch::async, [&] { return waiter->wait_for(7); });
    // Still waiting after 100 ms, which shows that the close below is what ends it.
    ASSERT_EQ(answer.wait_for(100ms), std::future_status::timeout);
    ASSERT_TRUE(g_dbus_connection_close_sync(connection, nullptr, nullptr));
    ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
    const NotificationAnswer got = answer.get();
    EXPECT_EQ(got.kind, NotificationAnswer::Kind::failed);
    EXPECT_EQ(got.detail, "the session bus connection was closed");
    // The waiter was given this connection, so it goes before the reference is dropped.
    waiter.reset();
    g_object_unref(connection);
}

// A waiting thread ends when its notification expires or is replaced, not only when it is closed.
TEST(ResponseWaiter, EndsWhenExpiredOrReplaced) {
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    struct Case {
        const char* what;
        std::optional<std::chrono::milliseconds> limit;
        bool abandon_before, abandon_during;
        std::string detail;
    };
    // The last case has a limit of 60 seconds but must answer within five, so only the abandon can
    // have ended it.
    const std::vector<Case> cases{
        {"expires", 50ms, false, false, "expired"},
        {"replaced while waiting", std::nullopt, false, true, "replaced"},
        {"replaced before the wait began", std::nullopt, true, false, "replaced"},
        {"replaced before it would expire", 60'000ms, false, true, "replaced"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResponseWaiter waiter(connection);
        // An abandon that comes before the wait must be remembered, or wait_for would block with
        // no limit.
        if (c.abandon_before) waiter.abandon();
        // Declared after the waiter, so on an early return the future's destructor joins the
        // thread while the waiter still exists.
        auto answer = std::async(std::launch::async, [&] { return waiter.wait_for(7, c.limit); });
        if (c.abandon_during) {
            ASSERT_EQ(answer.wait_for(100ms), std::future_status::timeout);
            waiter.abandon();
        }
        ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
        const NotificationAnswer got = answer.get();
        EXPECT_EQ(got.kind, NotificationAnswer::Kind::closed);
        EXPECT_EQ(got.detail, c.detail);
    }
    g_object_unref(connection);
}

}  // namespace
}  // namespace halvoren::notifications

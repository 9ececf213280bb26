// The screen pick against a scripted portal on a private session bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "call_leg/screen/portal.hpp"
#include "fakes.hpp"

namespace halvoren::call_leg::testing {
namespace {

using namespace std::chrono_literals;

// A bus daemon of the test's own, ended with the test.
class PrivateBus {
public:
    // --nofork keeps the daemon under the process id that the destructor signals, and
    // --print-address=1 writes the bus address to standard output, which is the pipe read below.
    // If the spawn fails the address stays empty, and the tests assert on that before going on.
    PrivateBus() {
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        gint out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                      nullptr, &pid_, nullptr, &out, nullptr, &error)) {
            g_clear_error(&error);
            return;
        }
        // The read blocks until the daemon has printed its address, so a constructed object means
        // a bus that can be connected to. It stops at the newline because the daemon keeps running
        // and the pipe would not reach its end.
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line += c;
        close(out);
        address = line;
    }
    ~PrivateBus() {
        // The guard matters after a failed spawn: kill with process id 0 would signal the test's
        // whole process group.
        if (pid_ > 0) kill(pid_, SIGTERM);
    }
    std::string address;

private:
    GPid pid_ = 0;
};

// A portal run as a Python process on the given bus. The JSON script tells it how to answer each
// method, and it writes its calls to a log file, one JSON object a line, which is how the test
// learns what was asked of it.
class MockPortal {
public:
    MockPortal(const std::string& address, const std::string& script) {
        // mkdtemp fills in the X characters in place, so this has to be a writable array.
        char dir_template[] = "/tmp/halvoren-portal-XXXXXX";
        dir_ = mkdtemp(dir_template);
        log_ = dir_ + "/calls.log";
        const std::string env = "DBUS_SESSION_BUS_ADDRESS=" + address;
        const char* argv[] = {"/usr/bin/python3", HALVOREN_MOCK_PORTAL, script.c_str(), log_.c_str(), nullptr};
        // Only the child's copy of the environment is changed, so the test process keeps its own
        // session bus address.
        gchar** envp = g_environ_setenv(g_get_environ(), "DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
        g_spawn_async(nullptr, const_cast<char**>(argv), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid_, nullptr);
        g_strfreev(envp);
        // The mock logs "ready" when it is up. Without this wait a pick could run before the
        // service is there; until the file exists the reader just finds no lines.
        eventually([&] { return !calls("ready").empty(); });
    }
    ~MockPortal() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        // The log goes first because rmdir removes only an empty directory.
        std::remove(log_.c_str());
        rmdir(dir_.c_str());
    }
    // The logged calls of one method, each as its JSON.
    std::vector<nlohmann::json> calls(const std::string& method) const {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) {
            // The mock may be writing while the test reads, so a half-written last line is
            // possible. Parsing without exceptions discards it, and the next poll reads it whole.
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_discarded() && entry.value("method", "") == method) out.push_back(entry);
        }
        return out;
    }
    // Method names in the order they were called, without the mock's own "ready" entry, ready to
    // compare with a row's expected list.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) {
            auto entry = nlohmann::json::parse(line, nullptr, false);
            if (!entry.is_discarded() && entry.value("method", "") != "ready") out.push_back(entry.value("method", ""));
        }
        return out;
    }

private:
    std::string dir_;
    std::string log_;
    GPid pid_ = 0;
};

// Reads until the other side closes its end, so it returns only when no writer is left.
std::string read_all(int fd) {
    std::string out;
    char buffer[64];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

struct Row {
    const char* name;
    std::string script;
    std::string outcome;  // "node N", "cancelled" or "other"
    std::vector<std::string> methods;
};

TEST(ScreenPortal, Picks) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    // The method lists also state who closes the session. A pick that fails after a session was
    // made ends with Close, a refused session has nothing to close, and a successful pick leaves
    // its session open for the caller.
    const std::vector<Row> rows = {
        {"two streams: the first is taken", R"({"Start": {"streams": [42, 43]}})", "node 42",
         {"Get", "CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}},
        {"the user cancels the picker", R"({"Start": {"code": 1}})", "cancelled",
         {"Get", "CreateSession", "SelectSources", "Start", "Close"}},
        {"the picker ends otherwise", R"({"Start": {"code": 2}})", "other",
         {"Get", "CreateSession", "SelectSources", "Start", "Close"}},
        {"no stream started", R"({"Start": {"streams": []}})", "other",
         {"Get", "CreateSession", "SelectSources", "Start", "Close"}},
        {"a cancel while choosing sources", R"({"SelectSources": {"code": 1}})", "cancelled",
         {"Get", "CreateSession", "SelectSources", "Close"}},
        {"a failed source choice goes on to start", R"({"SelectSources": {"code": 2}})", "node 42",
         {"Get", "CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}},
        {"no screen-cast interface", R"({"no_screencast": true})", "other", {"Get"}},
        {"no portal service at all", R"({"no_service": true})", "other", {}},
        {"the session is refused", R"({"CreateSession": {"code": 2}})", "other", {"Get", "CreateSession"}},
        {"the remote cannot be opened", R"({"OpenPipeWireRemote": {"error": true}})", "other",
         {"Get", "CreateSession", "SelectSources", "Start", "OpenPipeWireRemote", "Close"}},
        {"a portal that never answers the session: the session it made is closed",
         R"({"CreateSession": {"hang": true}})", "other", {"Get", "CreateSession", "Close"}},
        {"a picker shown while choosing sources may take its time", R"({"SelectSources": {"delay_ms": 900}})",
         "node 42", {"Get", "CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}},
        {"an answer forged by another client of the bus is ignored", R"({"CreateSession": {"forged_cancel": true}})",
         "node 42", {"Get", "CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new mock and a new portal on the shared bus, both gone before the next
        // row starts.
        MockPortal mock(bus.address, row.script);
        // The 500 ms step limit ends the row whose session is never answered, yet the source
        // choice delayed by 900 ms succeeds, so that step is not held to it.
        auto portal = screen::Portal::create({bus.address, 500ms});
        // This abandon is never fired, so a cancelled outcome can come only from the portal's
        // answers.
        auto picked = run_now(portal->pick(std::make_shared<screen::PickAbandon>()));
        if (row.outcome.starts_with("node")) {
            ASSERT_TRUE(picked) << picked.error().description;
            EXPECT_EQ("node " + std::to_string(picked->node), row.outcome);
            EXPECT_EQ(read_all(picked->fd), "pipewire") << "the descriptor is the portal's";
            // A successful pick hands the descriptor to the caller, who has to close it.
            close(picked->fd);
            const auto sessions = mock.calls("CreateSession");
            ASSERT_EQ(sessions.size(), 1u);
            // The session path is built from the sender's bus name without its colon and with dots
            // turned into underscores: ":1.5" becomes "1_5".
            std::string sender = sessions[0]["sender"].get<std::string>().substr(1);
            std::replace(sender.begin(), sender.end(), '.', '_');
            EXPECT_EQ(picked->session, "/org/freedesktop/portal/desktop/session/" + sender + "/" +
                                           sessions[0]["options"]["session_handle_token"].get<std::string>());
        } else {
            ASSERT_FALSE(picked);
            // Cancelled by the user and failed in another way are both errors; this flag alone
            // tells them apart.
            EXPECT_EQ(picked.error().cancelled, row.outcome == "cancelled") << picked.error().description;
        }
        // Polled because the last call, such as Close, may reach the log after the pick has
        // returned. The comparison covers order as well as names.
        EXPECT_TRUE(eventually([&] { return mock.methods() == row.methods; }))
            << ::testing::PrintToString(mock.methods());
        // Timers are checked after failed and successful picks alike, since each way out has to
        // release them.
        EXPECT_TRUE(eventually([&] { return portal->step_timers_held() == 0; })) << "a step timer was never let go";
    }
}

TEST(ScreenPortal, SendsTheOptionsOfEachStep) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    MockPortal mock(bus.address, "{}");
    auto portal = screen::Portal::create({bus.address, 2000ms});
    // A pick also works without an abandon handle.
    auto first = run_now(portal->pick(nullptr));
    auto second = run_now(portal->pick(nullptr));
    ASSERT_TRUE(first && second);
    close(first->fd);
    close(second->fd);
    const auto select = mock.calls("SelectSources").at(0)["options"];
    // The count makes an option added by mistake fail the test, not just a missing one.
    EXPECT_EQ(select.size(), 5u);
    // Values are logged with their D-Bus type letter, u for an unsigned 32-bit integer and b for a
    // boolean, so the right value sent with the wrong type fails too.
    EXPECT_EQ(select["types"], nlohmann::json({{"u", 3}}));
    EXPECT_EQ(select["multiple"], nlohmann::json({{"b", false}}));
    EXPECT_EQ(select["cursor_mode"], nlohmann::json({{"u", 2}}));
    EXPECT_EQ(select["persist_mode"], nlohmann::json({{"u", 0}}));
    EXPECT_TRUE(select["handle_token"].is_string());
    EXPECT_EQ(mock.calls("Start").at(0)["parent"], "");
    const auto sessions = mock.calls("CreateSession");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]["sender"], sessions[1]["sender"]) << "one connection serves every pick";
    // Both picks share one sender, and a session path is made of sender and token, so a repeated
    // token would give two sessions the same path.
    EXPECT_NE(sessions[0]["options"]["handle_token"], sessions[1]["options"]["handle_token"]);
    EXPECT_NE(sessions[0]["options"]["session_handle_token"], sessions[1]["options"]["session_handle_token"]);
    // Of the two open sessions only the first is closed, so exactly one Close is expected.
    portal->close_later(first->session);
    EXPECT_TRUE(eventually([&] { return mock.calls("Close").size() == 1; }));
}

TEST(ScreenPortal, AnAbandonedPickEndsWhileThePickerIsOpen) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    MockPortal mock(bus.address, R"({"Start": {"hang": true}})");
    auto portal = screen::Portal::create({bus.address, 500ms});
    auto abandon = std::make_shared<screen::PickAbandon>();
    auto picked = start(portal->pick(abandon));
    // Waiting for the logged Start makes sure the abandon meets an open picker and not an earlier
    // step.
    ASSERT_TRUE(eventually([&] { return mock.calls("Start").size() == 1; }));
    // 700 ms is longer than the 500 ms step limit, so a pick still pending here shows that the
    // limit does not apply to the picker.
    EXPECT_EQ(picked.wait_for(700ms), std::future_status::timeout) << "the user may take their time";
    abandon->fire();
    // A bounded wait comes before get, which would block without limit if the abandon had no
    // effect.
    ASSERT_EQ(picked.wait_for(5s), std::future_status::ready);
    auto outcome = picked.get();
    ASSERT_FALSE(outcome);
    // An abandoned pick is reported just like one the user cancelled.
    EXPECT_TRUE(outcome.error().cancelled);
    EXPECT_TRUE(eventually([&] { return mock.calls("Close").size() == 1; })) << "the session is closed";
}

}  // namespace
}  // namespace halvoren::call_leg::testing

// Answers that arrive long after their calls: the page leaves calls pending while it sends nothing
// else (reads of a pipe, stalled downloads), so the web engine tears down what the messages arrived
// in; then it calls again and the old calls are answered. Every answer reaches the page and the
// program lives on.
#include "framework/bridge/bridge_plugin.hpp"
#include "framework/bridge/scheme_response.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvoren::test {
namespace {

namespace bridge = framework::bridge;
using Json = nlohmann::json;

constexpr const char* page = R"HTML(<!doctype html><html><body><script>
window.holdCalls = (count) => {
  const I = window.__HALVOREN_INTERNALS__;
  const held = [];
  for (let i = 0; i < count; i++) held.push(I.invoke('test_hold', { n: i }));
  Promise.all(held).then((answers) => I.invoke('test_report', { answers }),
                         (e) => I.invoke('test_report', { answers: 'rejected: ' + e }));
};
window.callAgain = () => window.__HALVOREN_INTERNALS__.invoke('test_again');
</script></body></html>)HTML";

void serve_page(WebKitURISchemeRequest* request, gpointer) {
    std::string html = page;
    bridge::finish_scheme_request(request, 200, "text/html", bridge::Bytes(html.begin(), html.end()));
}

// Long enough for the engine to let go of an idle message context.
int idle_seconds() {
    const char* text = std::getenv("HALVOREN_LATE_ANSWER_IDLE_SECONDS");
    return text ? std::atoi(text) : 3;
}

class LateAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gtk_init(nullptr, nullptr);
        context = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(context, "halvoren", serve_page, nullptr, nullptr);
        auto* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, "halvoren");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "halvoren");

        router = std::make_shared<bridge::CommandRouter>();
        router->set_access_check([](const bridge::Call&) -> std::expected<void, std::string> { return {}; });
        router->set_dispatcher([this](bridge::Call& call) {
            if (call.name == "test_hold") held.push_back(call);
            else if (call.name == "test_again") ++again, call.responder.ok(nullptr);
            else if (call.name == "test_report") report = call.arguments().value("answers", Json()), call.responder.ok(nullptr);
            else return false;
            return true;
        });
        plugin = std::make_unique<bridge::BridgePlugin>(router, std::make_shared<bridge::EventHub>());
        plugin->attach_context(context);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        plugin->attach_view(view, "main");
        gtk_widget_show_all(window);
        webkit_web_view_load_uri(view, "halvoren://localhost/index.html");
        pump_until([this] { return webkit_web_view_get_estimated_load_progress(view) >= 1.0 && !webkit_web_view_is_loading(view); });
    }

    void TearDown() override {
        gtk_widget_destroy(window);
        g_object_unref(context);
    }

    // Runs script without asking for its value: a value would be made in the engine's context too.
    void run(const char* script) { webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr); }

    template <class Done>
    bool pump_until(Done done, int seconds = 30) {
        auto deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
        return done();
    }

    void pump_for(int seconds) {
        pump_until([] { return false; }, seconds);
    }

    WebKitWebContext* context = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    std::shared_ptr<bridge::CommandRouter> router;
    std::unique_ptr<bridge::BridgePlugin> plugin;
    std::vector<bridge::Call> held;
    int again = 0;
    std::optional<Json> report;
};

TEST_F(LateAnswerTest, CallsAnsweredAfterALongQuietReachThePage) {
    constexpr int held_calls = 16;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        held.clear();
        report.reset();
        run("holdCalls(16)");
        ASSERT_TRUE(pump_until([&] { return held.size() == held_calls; }));
        pump_for(idle_seconds());
        const int before = again;
        run("callAgain()");
        ASSERT_TRUE(pump_until([&] { return again == before + 1; }));
        // From pool threads all at once, as failing reads and downloads answer.
        std::vector<std::thread> answering;
        for (int i = 0; i < held_calls; ++i) answering.emplace_back([call = held[i], i] { call.responder.ok(i); });
        for (auto& t : answering) t.join();
        held.clear();
        ASSERT_TRUE(pump_until([&] { return report.has_value(); }));
        Json expected = Json::array();
        for (int i = 0; i < held_calls; ++i) expected.push_back(i);
        EXPECT_EQ(*report, expected);
    }
}

}  // namespace
}  // namespace halvoren::test

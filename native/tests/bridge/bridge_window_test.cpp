// The real WebKit path: a page in a web view calls commands, receives raw bytes, channel messages
// from several native threads and events, and a page of another origin is refused.
#include "framework/acl/access_control.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/bridge_plugin.hpp"
#include "framework/bridge/scheme_response.hpp"
#include "framework/plugins/app_plugin.hpp"
#include "framework/plugins/asset_scheme_plugin.hpp"
#include "framework/plugins/event_plugin.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "framework/plugins/window_plugin.hpp"
#include "grants.hpp"
#include "shell/commands/with_commands.hpp"
#include "temp_directory.hpp"
#include "test_pages.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

namespace halvoren::test {
namespace {

namespace bridge = framework::bridge;
using Json = nlohmann::json;

// Answers any address under a scheme with the page text given at registration. The text must be
// NUL-terminated and outlive the context, because the pointer is kept and no copy is made.
void serve_page(WebKitURISchemeRequest* request, gpointer page) {
    std::string html = static_cast<const char*>(page);
    bridge::finish_scheme_request(request, 200, "text/html", bridge::Bytes(html.begin(), html.end()));
}

// Puts a real web view in front of the router and plugins. A test loads a page and runs the main
// loop; the page calls commands and sends its findings through test_report, and the test compares
// them with what it expects. The bool parameter selects how batches are delivered.
class BridgeWindowTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        gtk_init(nullptr, nullptr);
        context = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(context, "halvoren", serve_page, (gpointer)bridge_scenarios_page, nullptr);
        webkit_web_context_register_uri_scheme(context, "foreign", serve_page, (gpointer)foreign_page, nullptr);
        auto* security = webkit_web_context_get_security_manager(context);
        for (const char* scheme : {"halvoren", "foreign"}) {
            // WebKit gives a custom scheme neither the standing of a secure origin nor CORS
            // requests unless told to, so both pages' schemes are registered for both.
            webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
            webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
        }

        router = std::make_shared<bridge::CommandRouter>();
        events = std::make_shared<bridge::EventHub>();
        auto access = std::make_shared<framework::acl::AccessControl>(config::grants(), "halvoren://localhost");
        // The test's own report comes back from every page, the foreign one included.
        router->set_access_check([access](const bridge::Call& c) -> std::expected<void, std::string> {
            // Without this exception the foreign page could not report its refusals, and the wait
            // for its report would end without one.
            if (c.name == "test_report") return {};
            return access->check(c.name, c.caller.window_label, c.caller.origin);
        });
        app = std::make_unique<framework::plugins::AppPlugin>(*router, framework::PackageInfo{"Halvoren", "1.1.14", "halvoren-desktop", "app.test", "deb"});
        event_plugin = std::make_unique<framework::plugins::EventPlugin>(*router, events);
        sql = std::make_unique<framework::plugins::SqlPlugin>(*router, dir.path);
        // The lookup reads `window` when it is called, not now: the window is created further
        // down, so a copy taken here would be null. Labels other than "main" find no window.
        windows = std::make_unique<framework::plugins::WindowPlugin>(
            *router, events, [this](const std::string& label) { return label == "main" ? GTK_WINDOW(window) : nullptr; }, "app.test");
        opener = std::make_unique<framework::plugins::OpenerPlugin>(
            *router, std::make_shared<framework::acl::UrlScope>(config::grants().url_scope),
            [this](const std::string& url) -> std::expected<void, std::string> {
                // Records the address instead of opening it, so the test can compare the list and
                // no browser or mail program starts.
                opened.push_back(url);
                return {};
            });

        shell::commands::ProgramBodies bodies;
        bodies.voice_to_m4a = [](shell::commands::RawBytes in) -> asio::awaitable<std::expected<shell::commands::RawBytes, std::string>> {
            // Reversing proves that the bytes reached native code and came back: 1, 2, 3 returns
            // as 3, 2, 1. The file body below does the same, so the page sees one behaviour for
            // both routes.
            std::reverse(in.begin(), in.end());
            co_return in;
        };
        // A body that came in parts is in its file, read by path as the transcoder reads it.
        bodies.voice_file_to_m4a = [](std::filesystem::path in) -> asio::awaitable<std::expected<shell::commands::RawBytes, std::string>> {
            std::ifstream file(in, std::ios::binary);
            shell::commands::RawBytes read(std::istreambuf_iterator<char>(file), {});
            std::reverse(read.begin(), read.end());
            co_return read;
        };
        auto program = shell::commands::with_commands(std::move(bodies));
        // The test's own commands are tried first, and the program's dispatcher sees a call only
        // when test_commands returned false.
        router->set_dispatcher([this, program](bridge::Call& call) { return test_commands(call) || program(call); });

        // The limit of 1u << 20 is the 1048576 bytes named in the refusals the test expects.
        // GetParam() decides between pushed and pulled delivery.
        plugin = std::make_unique<bridge::BridgePlugin>(router, events, bridge::BridgeOptions{1u << 20, 1u << 20, GetParam(), 512u << 20, 64u << 10, dir.path / "bodies"});
        plugin->attach_context(context);
        write_asset_files();
        // The pattern lets the page read files in data/halvoren/downloads and nothing above it,
        // which is why secret.txt is written directly into data.
        auto asset_scope = std::make_shared<framework::acl::FsScope>(
            std::vector<std::string>{"$APPLOCALDATA/halvoren/downloads/*"},
            framework::acl::ScopeDirectories{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"});
        assets = std::make_unique<framework::plugins::AssetSchemePlugin>(asset_scope, "halvoren://localhost");
        assets->register_on(context);
        // The web context can be set only while the view is being constructed, so it is passed
        // here and not afterwards.
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), "Halvoren");
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        // The label has to be "main", the one name the window lookup above resolves.
        plugin->attach_view(view, "main");
        framework::plugins::OpenerPlugin::intercept_links(view);
        gtk_widget_show_all(window);
    }

    // Destroying the window also destroys the view inside it. The plugins go later, when the
    // fixture's members are destroyed.
    void TearDown() override {
        gtk_widget_destroy(window);
        g_object_unref(context);
    }

    // Lays out one file inside the permitted directory, one outside it, and a link inside that
    // leads to the one outside. Creating the downloads directory first also creates data, where
    // the secret file goes.
    void write_asset_files() {
        auto downloads = dir.path / "data" / "halvoren" / "downloads";
        std::filesystem::create_directories(downloads);
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the page asks for it.
        auto write = [](const std::filesystem::path& p, const char* text) { std::ofstream(p) << text; };
        write(downloads / "a.txt", "cached bytes");
        write(dir.path / "data" / "secret.txt", "not for the page");
        std::filesystem::create_symlink(dir.path / "data" / "secret.txt", downloads / "link.txt");
    }

    // Commands only this test has: the page's report, a native stream and a raw answer.
    bool test_commands(bridge::Call& call) {
        if (call.name == "test_asset_paths") {
            // Hands the page real paths, as the temporary directory differs between runs. The
            // "dotdot" path climbs from downloads through halvoren to data and so names
            // secret.txt, the same file as "outside".
            auto downloads = dir.path / "data" / "halvoren" / "downloads";
            call.responder.ok(Json{{"cached", (downloads / "a.txt").string()},
                                   {"missing", (downloads / "gone.txt").string()},
                                   {"outside", (dir.path / "data" / "secret.txt").string()},
                                   {"dotdot", (downloads / ".." / ".." / "secret.txt").string()},
                                   {"symlink", (downloads / "link.txt").string()}});
            return true;
        }
        if (call.name == "test_report") {
            // A report without "results" is stored as null, which still ends the wait.
            report = call.arguments().value("results", Json());
            call.responder.ok(nullptr);
            return true;
        }
        if (call.name == "test_bytes") {
            call.responder.bytes({9, 8, 7});
            return true;
        }
        if (call.name == "test_keep_channel") {
            // Keeps the page's channel beyond this call, so the test can send on it before and
            // after the page is replaced. The answer is true when the argument decoded as a
            // channel.
            auto ch = bridge::ArgReader(call).required<bridge::Channel>("frames");
            if (ch) kept_channel = *ch;
            call.responder.ok(ch.has_value());
            return true;
        }
        // Starts several threads that send on one channel at once and answers after the last has
        // finished, so by then every send has been made.
        if (call.name == "test_stream") {
            bridge::ArgReader args(call);
            auto frames = args.required<bridge::Channel>("frames");
            int senders = call.arguments().value("senders", 1), count = call.arguments().value("count", 1);
            std::size_t size = call.arguments().value("size", 3);
            // Captures by value because the handler returns while the thread runs on, and `call`
            // is a reference that may be gone by then. The responder is copied out for the same
            // reason.
            std::thread([=, responder = call.responder] {
                std::vector<std::thread> threads;
                for (int s = 0; s < senders; ++s)
                    threads.emplace_back([&, s] {
                        for (int i = 0; i < count; ++i) {
                            bridge::Bytes m(size, 0);
                            // The first three bytes carry the sender and the message index, high
                            // byte first: index 300 is stored as 1 and 44. The size must therefore
                            // be at least 3.
                            m[0] = std::uint8_t(s), m[1] = std::uint8_t(i >> 8), m[2] = std::uint8_t(i);
                            (void)frames->send_bytes(std::move(m));
                        }
                    });
                // The inner threads hold references to this function's variables, so they must be
                // joined before it ends.
                for (auto& t : threads) t.join();
                responder.ok(nullptr);
            }).detach();
            return true;
        }
        return false;
    }

    // Clears the previous report first, so the old page's result cannot pass for the new one's.
    // Running the main loop here is what lets the page load and its commands be handled; after the
    // deadline a placeholder string is returned.
    Json wait_for_report() {
        report.reset();
        auto deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (!report && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
        return report.value_or(Json("<no report>"));
    }

    // Declared first and so destroyed last, after the plugins that were given paths inside it.
    TempDirectory dir{"bridge-window"};
    WebKitWebContext* context = nullptr;
    // A plain pointer, since the window's container owns the view; it is not valid after TearDown.
    WebKitWebView* view = nullptr;
    GtkWidget* window = nullptr;
    std::shared_ptr<bridge::CommandRouter> router;
    std::shared_ptr<bridge::EventHub> events;
    std::unique_ptr<framework::plugins::AppPlugin> app;
    std::unique_ptr<framework::plugins::EventPlugin> event_plugin;
    std::unique_ptr<framework::plugins::SqlPlugin> sql;
    std::unique_ptr<framework::plugins::WindowPlugin> windows;
    std::unique_ptr<framework::plugins::OpenerPlugin> opener;
    std::vector<std::string> opened;
    std::unique_ptr<bridge::BridgePlugin> plugin;
    std::unique_ptr<framework::plugins::AssetSchemePlugin> assets;
    // Empty means nothing has arrived yet, which differs from a report that is JSON null.
    std::optional<Json> report;
    std::optional<bridge::Channel> kept_channel;
};

TEST_P(BridgeWindowTest, ThePageCallsCommandsAndHearsNativeMessages) {
    webkit_web_view_load_uri(view, "halvoren://localhost/index.html");
    Json r = wait_for_report();
    // An error caught by the page is shown with the full report, instead of a row of mismatches
    // below.
    ASSERT_FALSE(r.contains("error")) << r.dump(2);
    EXPECT_EQ(r["name"], "Halvoren");
    EXPECT_EQ(r["unknown"], "Command nope not found");
    EXPECT_EQ(r["notGranted"], "Command plugin:window|close not allowed by ACL");
    // The program has no body for call_set_mic here, yet the missing key is what comes back,
    // because arguments are checked first.
    EXPECT_EQ(r["missingKey"], "command call_set_mic missing required key enabled");
    EXPECT_EQ(r["rawRoundTrip"], Json::array({3, 2, 1}));
    EXPECT_EQ(r["rawRefused"], "voice_to_m4a takes the recording's bytes");
    EXPECT_EQ(r["bytesAnswer"], Json::array({9, 8, 7}));
    EXPECT_EQ(r["hugeBody"], "call refused: the body is above the limit of 1048576 bytes");
    EXPECT_EQ(r["partedRoundTrip"], true);
    // The body sent in parts should cost seven requests: one to /body, five to /body/ID and one to
    // /call.
    Json parted = Json::array({"/body"});
    for (int i = 0; i < 5; ++i) parted.push_back("/body/ID");
    parted.push_back("/call");
    EXPECT_EQ(r["partedRequests"], parted);
    EXPECT_EQ(r["partedRefusals"], Json::array({"413 call refused: the body is above the limit of 1048576 bytes",
                                                "413 call refused: the body's parts are larger than its size",
                                                "404 call refused: no body was opened under this id",
                                                "400 call refused: no body was opened under this id"}));
    // The parted bodies went through their own directory and left no file with a name there.
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "bodies"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "bodies"));
    EXPECT_EQ(r["malformed"], (Json{{"err", "call refused: the message is not valid JSON"}}));
    EXPECT_EQ(r["notText"], (Json{{"err", "call refused: the message is not a JSON text"}}));
    EXPECT_EQ(r["framesReceived"], 400);
    EXPECT_EQ(r["framesInOrder"], true) << r.value("frameOrder", "");
    EXPECT_EQ(r["heard"], Json::parse(R"([["a", {"n": 1}], ["b", {"n": 1}]])"));
    // Twenty rows, "0" to "19", as text in counting order; sorting them as text would put "10"
    // before "2".
    Json expected_rows = Json::array();
    for (int i = 0; i < 20; ++i) expected_rows.push_back(std::to_string(i));
    EXPECT_EQ(r["rows"], expected_rows);
    EXPECT_EQ(r["window"], (Json{{"visible", true}, {"title", "Halvoren"}, {"attention", nullptr}, {"badge", "<resolved>"},
                                  {"badgeBad", "invalid args `count` for command `plugin:window|set_badge_count`: "
                                               "invalid value: integer `-3`, expected u32"},
                                  {"hide", "Command plugin:window|hide not allowed by ACL"}}));
    // Looks at the GTK window itself, as the null answer for "attention" shows only that the call
    // returned.
    EXPECT_TRUE(gtk_window_get_urgency_hint(GTK_WINDOW(window)));
    // A missing file inside the permitted directory gives 404, while the existing secret.txt gives
    // 403 by all three paths. The link lies inside the directory, so its target must count too.
    EXPECT_EQ(r["assets"], (Json{{"cached", "cached bytes"}, {"missing", "status 404"}, {"outside", "status 403"},
                                  {"dotdot", "status 403"}, {"symlink", "status 403"}}));
    EXPECT_EQ(r["assetEncodedTraversal"], "status 403");
    // Intercepted: target _blank, Ctrl held, a click inside the link, mailto and tel; a file link
    // is left to the page.
    EXPECT_EQ(r["linkPrevented"], Json::parse("[true, false, true, false, false, true, true, true, true, false]"));
    // There are six true values above but five addresses here, so a prevented click does not by
    // itself mean that something was opened.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/blank", "https://example.com/ctrl",
                                                "http://example.com/inner", "mailto:someone@example.com",
                                                "tel:+15550100"}));
    ASSERT_TRUE(kept_channel);
    // Succeeds while the page is alive, which gives the failure of the second send below its
    // meaning.
    EXPECT_TRUE(kept_channel->send(1));

    // Another origin in the same window: refused; the old page's channel is gone.
    webkit_web_view_load_uri(view, "foreign://localhost/index.html");
    // Waiting for this report also makes sure the new page has replaced the old one before the
    // channel is tried again.
    Json foreign = wait_for_report();
    // The first page got "Halvoren" from this command in the same window, so the origin is what
    // makes the difference.
    EXPECT_EQ(foreign["foreign"], "Command plugin:app|name not allowed by ACL");
    // Program commands need no grant, but the same window and page.
    EXPECT_EQ(foreign["permission"], "Command notification_permission not allowed by ACL");
    // The kept channel object still exists, but sending fails with an error that names its id,
    // instead of reaching the new page.
    auto late = kept_channel->send(2);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "channel " + std::to_string(kept_channel->id()) + " is closed: the page was reloaded or closed");
}

// Batches reach the page pushed through the web-process extension, or pulled by the page.
INSTANTIATE_TEST_SUITE_P(Delivery, BridgeWindowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pushed" : "Pulled"; });

}  // namespace
}  // namespace halvoren::test

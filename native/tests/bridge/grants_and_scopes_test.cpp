// Framework commands pass the grant list, the window, the origin and their scopes before they run.
#include "call_harness.hpp"
#include "framework/acl/access_control.hpp"
#include "framework/acl/fetch_reach.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/navigation_policy.hpp"
#include "framework/acl/no_link_open.hpp"
#include "framework/acl/url_scope.hpp"
#include "framework/plugins/app_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/download_plugin.hpp"
#include "framework/plugins/event_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/fs_remove_files.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/path_plugin.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "framework/plugins/window_plugin.hpp"
#include "shell/updater/updater_commands.hpp"
#include "temp_directory.hpp"
#include "grants.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <optional>
#include <set>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;
using framework::acl::AccessControl;
using framework::acl::FsScope;
using framework::acl::ScopeDirectories;
using framework::acl::UrlScope;

// Checks the layers a framework command passes: the grant table, the access check on window and
// origin, and the scopes for files, addresses, fetches and navigation. The grant tests compare the
// table with the commands the plugins register on a router. Other tests build one layer alone and
// run a table of inputs through it, with near misses beside the admitted values. The file scope
// tests share a fixture with a real directory tree and links that lead out, nowhere or in a
// circle.
TEST(GrantTable, HoldsEveryGrantOnceForWindowMain) {
    auto grants = config::grants();
    EXPECT_EQ(grants.window_pattern, "main");
    // A set drops repeated entries, so equal sizes mean that no command is granted twice.
    std::set<std::string> unique(grants.commands.begin(), grants.commands.end());
    EXPECT_EQ(unique.size(), grants.commands.size());
    for (const auto& c : grants.commands) EXPECT_TRUE(c.starts_with("plugin:") && c.find('|') != std::string::npos) << c;
    for (const char* c : {"plugin:sql|execute", "plugin:fs|write_file", "plugin:fs|remove_files", "plugin:upload|download", "plugin:opener|open_url",
                          "plugin:upload|cancel_download", "plugin:window|set_badge_count", "plugin:process|restart"})
        EXPECT_TRUE(unique.contains(c)) << c;
    // These window commands must stay outside the table, so adding one to the grants fails here.
    for (const char* c : {"plugin:window|close", "plugin:window|hide", "plugin:window|set_size", "plugin:window|set_position"})
        EXPECT_FALSE(unique.contains(c)) << c;
}

// A grant names a command the program has, so a command added later is not allowed by accident.
TEST(GrantTable, GrantsOnlyCommandsTheProgramHas) {
    TempDirectory dir{"grants"};
    ScopeDirectories dirs{dir.path, dir.path, dir.path, dir.path};
    auto scope = std::make_shared<FsScope>(config::grants().fs_scope, dirs);
    auto events = std::make_shared<framework::bridge::EventHub>();
    // No command is run in this test, only looked up by name, so a window lookup that finds
    // nothing is enough.
    auto no_window = [](const std::string&) -> GtkWindow* { return nullptr; };
    CommandRouter router;
    // Constructing a plugin is what adds its commands to the router. A new plugin with granted
    // commands has to be constructed here too, or the loop below reports its names as unknown.
    framework::plugins::SqlPlugin sql(router, dir.path);
    framework::plugins::FsPlugin files(router, scope);
    framework::plugins::FsRemoveFilesPlugin removals(router, scope);
    framework::plugins::DialogPlugin dialog(router, scope, no_window);
    framework::plugins::DownloadPlugin downloads(router, scope,
                                                 std::make_shared<framework::acl::FetchReach>(framework::ContentPolicy{}));
    framework::plugins::OpenerPlugin opener(router, std::make_shared<UrlScope>(config::grants().url_scope));
    updater::add_updater_commands(router, updater::UpdaterSettings{});
    framework::plugins::ProcessPlugin process(router, [](int) {});
    framework::plugins::PathPlugin path(router, dirs, "app.test");
    framework::plugins::EventPlugin event(router, events);
    framework::plugins::WindowPlugin window(router, events, no_window, "app.test");
    framework::plugins::AppPlugin app(router, framework::PackageInfo{"Halvoren", "1.0.0", "halvoren-desktop", "app.test", "deb"});
    for (const auto& command : config::grants().commands) EXPECT_TRUE(router.handles(command)) << command;
    // Shows that handles can also answer no; otherwise the loop above would prove nothing.
    EXPECT_FALSE(router.handles("plugin:menu|append"));
}

TEST(AccessCheck, RefusesWhatTheGrantsDoNotCover) {
    CommandRouter router;
    AccessControl access(config::grants(), "halvoren://localhost");
    // The check holds access by reference, so access has to live as long as calls are made on this
    // router.
    router.set_access_check([&](const Call& c) { return access.check(c.name, c.caller.window_label, c.caller.origin); });
    router.add("plugin:app|name", [](Call c) { c.responder.ok("Halvoren"); });
    // Registered but not granted: the refusal below can then come only from the grant list, not
    // from a missing command.
    router.add("plugin:window|close", [](Call c) { c.responder.ok("closed"); });

    struct Case {
        const char* what;
        std::string name;
        Caller caller;
        std::string expected;
    };
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    // Label, scheme and host must all match. A name with the plugin prefix gets the ACL text even
    // if no such command exists, while a plain program name passes the grants and fails later as
    // not found.
    const std::vector<Case> cases{
        {"granted, embedded page, main", "plugin:app|name", Caller{"main", "halvoren://localhost", page}, "<success>"},
        {"command outside the list", "plugin:window|close", Caller{"main", "halvoren://localhost", page},
         "Command plugin:window|close not allowed by ACL"},
        {"another origin", "plugin:app|name", Caller{"main", "https://evil.example", page}, "Command plugin:app|name not allowed by ACL"},
        {"another scheme, same host", "plugin:app|name", Caller{"main", "http://localhost", page}, "Command plugin:app|name not allowed by ACL"},
        {"another window", "plugin:app|name", Caller{"popup", "halvoren://localhost", page}, "Command plugin:app|name not allowed by ACL"},
        {"a command the program lacks", "plugin:menu|append", Caller{"main", "halvoren://localhost", page},
         "Command plugin:menu|append not allowed by ACL"},
        {"not a command at all", "plugin:nothing", Caller{"main", "halvoren://localhost", page}, "Command plugin:nothing not allowed by ACL"},
        {"unknown program command", "launch_missiles", Caller{"main", "halvoren://localhost", page}, "Command launch_missiles not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(call(router, c.name, Json::object(), c.caller)), c.expected);
    }
}

// Builds paths of a chosen length: 2100 times "/." is 4200 characters, above the 4096 that Linux
// accepts for a path, while 1000 times gives 2000 and stays below it.
std::string repeat(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

class FsScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart. A folder left by an
        // earlier process with the same id is cleared first.
        root = fs::temp_directory_path() / ("bridge-scope-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "halvoren" / "downloads");
        fs::create_directories(root / "config");
        fs::create_directories(root / "outside");
        // The dl folder is named here but not created, so the scope also has to cope with a root
        // that is missing on disk.
        dirs = {root / "data", root / "config", root / "data", root / "dl"};
        // Three links inside the scope: one to a real folder outside, one to a target that does
        // not exist, and one that points to itself.
        fs::create_directory_symlink(root / "outside", root / "data" / "leak");
        fs::create_symlink(root / "outside" / "missing", root / "data" / "dangling");
        fs::create_symlink(root / "data" / "loop", root / "data" / "loop");
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    ScopeDirectories dirs;
};

TEST_F(FsScopeTest, AdmitsTheScopedDirectoriesAndNothingElse) {
    FsScope scope(config::grants().fs_scope, dirs);
    struct Case {
        const char* what;
        std::string path;
        bool admitted;
    };
    // "database" begins with "data" as text, so matching must go by whole path parts. A ".." is
    // refused even where it stays inside. "%2F" is not decoded, so "..%2Foutside" is one ordinary
    // file name. The 300-letter name exceeds the usual limit of 255 bytes. Where a path cannot be
    // resolved, the answer is a refusal and not a guess from its text.
    const std::vector<Case> cases{
        {"local data itself", (root / "data").string(), true},
        {"deep below local data", (root / "data/halvoren/downloads/a.jpg").string(), true},
        {"config file not yet created", (root / "config/new/x.db").string(), true},
        {"download dir (missing on disk)", (root / "dl/file.pdf").string(), true},
        {"sibling directory", (root / "outside/x").string(), false},
        {"prefix lookalike", (root / "database/x").string(), false},
        {"dot-dot out", (root / "data/../outside/x").string(), false},
        {"dot-dot staying inside", (root / "data/halvoren/../halvoren/x").string(), false},
        {"symlink leading out", (root / "data/leak/secret").string(), false},
        {"relative path", "data/x", false},
        {"system file", "/etc/passwd", false},
        {"empty", "", false},
        {"encoded separator is a plain name", (root / "data/..%2Foutside").string(), true},
        // Too long to canonicalise: once resolved lexically, then opened through the link.
        {"link out behind a path over the system limit", (root / "data/leak").string() + repeat("/.", 2100) + "/secret", false},
        {"link out behind many dot segments", (root / "data/leak").string() + repeat("/.", 1000) + "/secret", false},
        {"path over the system limit inside", (root / "data").string() + repeat("/.", 2100) + "/x", false},
        {"name over the system limit", (root / "data" / std::string(300, 'n')).string(), false},
        {"link to nowhere", (root / "data/dangling").string(), false},
        {"below a link to nowhere", (root / "data/dangling/x").string(), false},
        {"link loop", (root / "data/loop/x").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto checked = scope.check(c.path);
        EXPECT_EQ(checked.has_value(), c.admitted) << c.path;
        // The error repeats the path exactly as sent, neither resolved nor shortened.
        if (!c.admitted) EXPECT_EQ(checked.error(), "forbidden path: " + c.path);
    }
}

TEST_F(FsScopeTest, AssetScopeAdmitsOnlyFilesDirectlyInTheDownloadCache) {
    // A single star covers one level: a.jpg in downloads matches, while downloads itself and
    // sub/a.jpg do not. Compare the granted patterns above, which admit the root itself and deep
    // paths.
    FsScope scope({"$APPLOCALDATA/halvoren/downloads/*"}, dirs);
    EXPECT_TRUE(scope.check((root / "data/halvoren/downloads/a.jpg").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads/sub/a.jpg").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/other.db").string()));
    // The link's name fits the pattern, so the refusal has to come from looking at the link and
    // its target.
    fs::create_symlink(root / "outside" / "secret", root / "data/halvoren/downloads/link.jpg");
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads/link.jpg").string()));
}

TEST_F(FsScopeTest, OpensRefuseALinkSwappedInAfterTheCheck) {
    FsScope scope(config::grants().fs_scope, dirs);
    // The file itself does not exist yet; only its folder does, so the scope admits a path that is
    // still to be created.
    fs::create_directories(root / "data" / "box");
    auto checked = scope.check((root / "data/box/file").string());
    ASSERT_TRUE(checked);
    // The checked directory is replaced by a link out of the scope before the file is opened.
    fs::remove(root / "data" / "box");
    // outside is a real, writable folder, so an open that followed the link would succeed and
    // O_CREAT would leave a file there. The check for that file below depends on this.
    fs::create_directory_symlink(root / "outside", root / "data" / "box");
    auto opened = framework::acl::open_without_links(*checked, O_WRONLY | O_CREAT, 0644);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(fs::exists(root / "outside" / "file"));
    // Opening the parent alone has to refuse as well, since "box" is itself the link.
    auto parent = framework::acl::open_parent_without_links(*checked);
    EXPECT_FALSE(parent);
}

TEST_F(FsScopeTest, AdmitsAFileTheUserChose) {
    FsScope scope(config::grants().fs_scope, dirs);
    auto chosen = (root / "outside" / "saved.pdf").string();
    // Refused at first, so the later success is due to allow_file alone. The file need not exist,
    // as with a name chosen for saving.
    EXPECT_FALSE(scope.check(chosen));
    scope.allow_file(chosen);
    EXPECT_TRUE(scope.check(chosen));
    // The permission covers that one path and not its folder.
    EXPECT_FALSE(scope.check((root / "outside" / "other.pdf").string()));
}

TEST(OpenUrl, OpensOnlyAddressesInTheUrlScope) {
    CommandRouter router;
    router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    std::vector<std::string> opened;
    // The last argument replaces the launching of an address by a recorder, so the test sees what
    // would be opened without starting a program.
    framework::plugins::OpenerPlugin opener(router, std::make_shared<UrlScope>(config::grants().url_scope),
                                            [&](const std::string& url) -> std::expected<void, std::string> {
                                                opened.push_back(url);
                                                return {};
                                            });
    struct Case {
        std::string url;
        bool opens;
    };
    // "mailtox:" and "xtel:" contain a permitted scheme with a letter after or before it, so a
    // pattern that is not matched from start to end would let them through. The last address is
    // refused for the space in its host.
    const std::vector<Case> cases{
        {"https://example.com/a?b=c", true},     {"http://example.com", true},
        {"ms-settings:notifications", true},     {"mailto:someone@example.com", true},
        {"tel:+123", true},                      {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},          {"sms:+123", false},
        {"mailtox:someone@example.com", false},  {"xtel:+123", false},
        {"https://exa mple.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Emptied for each case, so the count below belongs to this address alone: one when it
        // opens, none when it is refused.
        opened.clear();
        auto answer = call(router, "plugin:opener|open_url", {{"url", c.url}});
        EXPECT_EQ(answer.has_value(), c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (!c.opens) EXPECT_EQ(failure(answer), "url not allowed by scope: " + c.url);
    }
}

TEST(FetchReach, AdmitsWhatThePagePolicyLetsItFetch) {
    // connect-src is present, so it decides and default-src is not consulted; the second policy
    // further down covers the other case.
    framework::ContentPolicy policy{{{"default-src", {"'self'"}},
                                     {"connect-src", {"'self'", "ipc:", "http://localhost:8080", "ws://localhost:8080",
                                                      "https://api.example", "https://*.store.example",
                                                      "http://127.0.0.1:*", "https://files.example/public/"}}}};
    framework::acl::FetchReach reach(policy);
    struct Case {
        std::string url;
        bool admitted;
    };
    // As in page policies, an http source also admits https on the same host and port, but an
    // https source does not admit http. Without a port in the source, 8443 fails.
    // "*.store.example" needs a label in front, so store.example itself fails. A source path
    // ending in a slash covers what lies below it. The ws and ipc addresses are refused although
    // the policy lists them.
    const std::vector<Case> cases{
        {"https://api.example/files/1", true},         {"http://api.example/files/1", false},
        {"https://api.example:8443/files/1", false},   {"https://API.example/x", true},
        {"http://localhost:8080/x", true},             {"http://localhost:8081/x", false},
        {"https://localhost:8080/x", true},            {"http://127.0.0.1:9/x", true},
        {"http://127.0.0.2:9/x", false},               {"https://a.store.example/k", true},
        {"https://store.example/k", false},            {"https://store.example.evil/k", false},
        {"https://evilstore.example/k", false},        {"https://files.example/public/a", true},
        {"https://files.example/private/a", false},    {"ws://localhost:8080/", false},
        {"file:///etc/passwd", false},                 {"ipc://localhost/pull", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(reach.admits(c.url), c.admitted) << c.url;

    // Without connect-src the page's default sources decide.
    framework::acl::FetchReach by_default(framework::ContentPolicy{{{"default-src", {"'self'", "https:"}}}});
    // The bare scheme "https:" admits any host over https, and http stays out.
    EXPECT_TRUE(by_default.admits("https://anything.example/x"));
    EXPECT_FALSE(by_default.admits("http://anything.example/x"));
    // An empty policy admits nothing here, the opposite of a browser, where a missing policy sets
    // no limit.
    EXPECT_FALSE(framework::acl::FetchReach(framework::ContentPolicy{}).admits("https://api.example/"));
}

TEST(ServiceOrigins, TheChatServiceAddressGivesItsOwnOriginsOnly) {
    struct Case {
        std::string url;
        std::optional<std::pair<std::string, std::string>> origins;
    };
    // The socket origin follows the scheme, http to ws and https to wss. Host and an explicit port
    // are kept, path and query are dropped. Another scheme, a missing scheme, an empty host or a
    // user name gives no origins at all.
    const std::vector<Case> cases{
        {"http://localhost:8080", {{"http://localhost:8080", "ws://localhost:8080"}}},
        {"https://chat.example.com/api/v4?x=1", {{"https://chat.example.com", "wss://chat.example.com"}}},
        {"https://chat.example.com:8443/", {{"https://chat.example.com:8443", "wss://chat.example.com:8443"}}},
        {"ftp://chat.example.com", std::nullopt},
        {"chat.example.com", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://user@chat.example.com", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto origins = framework::service_origins(c.url);
        // Must stop the test on a mismatch: below, the expected pair is dereferenced whenever the
        // function returned one.
        ASSERT_EQ(origins.has_value(), c.origins.has_value());
        if (origins) EXPECT_EQ(std::make_pair(origins->http, origins->socket), *c.origins);
    }
}

TEST(MainWindowNavigation, StaysOnTheEmbeddedPage) {
    using framework::bridge::NavigationVerdict;
    struct Case {
        std::string uri;
        bool gesture;
        NavigationVerdict verdict;
    };
    const std::vector<Case> cases{
        {"halvoren://localhost/channels/1", false, NavigationVerdict::Stay},
        {"about:srcdoc", false, NavigationVerdict::Stay},
        {"about:blank", false, NavigationVerdict::Refuse},
        {"about:blank", true, NavigationVerdict::Refuse},
        {"blob:halvoren://localhost/7f1c2d3e-0000-4000-8000-000000000000", false, NavigationVerdict::Refuse},
        {"data:text/html,<p>nothing</p>", false, NavigationVerdict::Refuse},
        {"https://example.com/article", true, NavigationVerdict::OpenOutside},
        {"https://example.com/article", false, NavigationVerdict::Refuse},
        {"http://127.0.0.1:9000/", false, NavigationVerdict::Refuse},
        {"halvoren://localhost.evil/", true, NavigationVerdict::Refuse},
        {"file:///etc/passwd", true, NavigationVerdict::Refuse},
        {"ipc://localhost/pull", true, NavigationVerdict::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(framework::bridge::judge_navigation(c.uri, "halvoren://localhost", c.gesture), c.verdict) << c.uri;
}

}  // namespace
}  // namespace halvoren::test

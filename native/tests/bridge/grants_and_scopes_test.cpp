// Framework commands pass the grant list, the window, the origin and their scopes before they run.
#include "call_harness.hpp"
#include "framework/acl/access_control.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/acl/url_scope.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "grants.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;
using framework::acl::AccessControl;
using framework::acl::FsScope;
using framework::acl::ScopeDirectories;
using framework::acl::UrlScope;

TEST(GrantTable, HoldsEveryGrantOnceForWindowMain) {
    auto grants = config::grants();
    EXPECT_EQ(grants.window_pattern, "main");
    EXPECT_EQ(grants.commands.size(), 136u);
    std::set<std::string> unique(grants.commands.begin(), grants.commands.end());
    EXPECT_EQ(unique.size(), grants.commands.size());
    for (const auto& c : grants.commands) EXPECT_TRUE(c.starts_with("plugin:") && c.find('|') != std::string::npos) << c;
    for (const char* c : {"plugin:sql|execute", "plugin:fs|write_file", "plugin:upload|download", "plugin:opener|open_url",
                          "plugin:window|set_badge_count", "plugin:process|restart"})
        EXPECT_TRUE(unique.contains(c)) << c;
    for (const char* c : {"plugin:window|close", "plugin:window|hide", "plugin:window|set_size", "plugin:window|set_position"})
        EXPECT_FALSE(unique.contains(c)) << c;
}

TEST(AccessCheck, RefusesWhatTheGrantsDoNotCover) {
    CommandRouter router;
    AccessControl access(config::grants(), "halvoren://localhost");
    router.set_access_check([&](const Call& c) { return access.check(c.name, c.caller.window_label, c.caller.origin); });
    router.add("plugin:app|name", [](Call c) { c.responder.ok("Halvoren"); });
    router.add("plugin:window|close", [](Call c) { c.responder.ok("closed"); });

    struct Case {
        const char* what;
        std::string name;
        Caller caller;
        std::string expected;
    };
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    const std::vector<Case> cases{
        {"granted, embedded page, main", "plugin:app|name", Caller{"main", "halvoren://localhost", page}, "<success>"},
        {"command outside the list", "plugin:window|close", Caller{"main", "halvoren://localhost", page},
         "Command plugin:window|close not allowed by ACL"},
        {"another origin", "plugin:app|name", Caller{"main", "https://evil.example", page}, "Command plugin:app|name not allowed by ACL"},
        {"another scheme, same host", "plugin:app|name", Caller{"main", "http://localhost", page}, "Command plugin:app|name not allowed by ACL"},
        {"another window", "plugin:app|name", Caller{"popup", "halvoren://localhost", page}, "Command plugin:app|name not allowed by ACL"},
        {"granted but unused", "plugin:menu|append", Caller{"main", "halvoren://localhost", page},
         "Command plugin:menu|append is not supported by this program"},
        {"not a command at all", "plugin:nothing", Caller{"main", "halvoren://localhost", page}, "Command plugin:nothing not allowed by ACL"},
        {"unknown program command", "launch_missiles", Caller{"main", "halvoren://localhost", page}, "Command launch_missiles not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(call(router, c.name, Json::object(), c.caller)), c.expected);
    }
}

class FsScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("bridge-scope-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "halvoren" / "downloads");
        fs::create_directories(root / "config");
        fs::create_directories(root / "outside");
        dirs = {root / "data", root / "config", root / "data", root / "dl"};
        fs::create_directory_symlink(root / "outside", root / "data" / "leak");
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto checked = scope.check(c.path);
        EXPECT_EQ(checked.has_value(), c.admitted) << c.path;
        if (!c.admitted) EXPECT_EQ(checked.error(), "forbidden path: " + c.path);
    }
}

TEST_F(FsScopeTest, AssetScopeAdmitsOnlyFilesDirectlyInTheDownloadCache) {
    FsScope scope({"$APPLOCALDATA/halvoren/downloads/*"}, dirs);
    EXPECT_TRUE(scope.check((root / "data/halvoren/downloads/a.jpg").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads/sub/a.jpg").string()));
    EXPECT_FALSE(scope.check((root / "data/halvoren/other.db").string()));
    fs::create_symlink(root / "outside" / "secret", root / "data/halvoren/downloads/link.jpg");
    EXPECT_FALSE(scope.check((root / "data/halvoren/downloads/link.jpg").string()));
}

TEST_F(FsScopeTest, AdmitsAFileTheUserChose) {
    FsScope scope(config::grants().fs_scope, dirs);
    auto chosen = (root / "outside" / "saved.pdf").string();
    EXPECT_FALSE(scope.check(chosen));
    scope.allow_file(chosen);
    EXPECT_TRUE(scope.check(chosen));
    EXPECT_FALSE(scope.check((root / "outside" / "other.pdf").string()));
}

TEST(OpenUrl, OpensOnlyAddressesInTheUrlScope) {
    CommandRouter router;
    router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    std::vector<std::string> opened;
    framework::plugins::OpenerPlugin opener(router, std::make_shared<UrlScope>(config::grants().url_scope),
                                            [&](const std::string& url) -> std::expected<void, std::string> {
                                                opened.push_back(url);
                                                return {};
                                            });
    struct Case {
        std::string url;
        bool opens;
    };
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
        opened.clear();
        auto answer = call(router, "plugin:opener|open_url", {{"url", c.url}});
        EXPECT_EQ(answer.has_value(), c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        if (!c.opens) EXPECT_EQ(failure(answer), "url not allowed by scope: " + c.url);
    }
}

}  // namespace
}  // namespace halvoren::test

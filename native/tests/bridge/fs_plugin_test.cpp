// File access inside the scope, with texts that name a missing file as such.
#include "call_harness.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/path_plugin.hpp"
#include "grants.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;

class FsPluginTest : public ::testing::Test {
protected:
    FsPluginTest()
        : dirs{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"},
          fs_plugin(router, std::make_shared<framework::acl::FsScope>(config::grants().fs_scope, dirs)),
          path_plugin(router, dirs, "app.test") {
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
        fs::create_directories(dir.path / "data");
    }

    std::string at(const std::string& rel) { return (dir.path / "data" / rel).string(); }

    TempDirectory dir{"bridge-fs"};
    framework::acl::ScopeDirectories dirs;
    CommandRouter router;
    framework::plugins::FsPlugin fs_plugin;
    framework::plugins::PathPlugin path_plugin;
};

TEST_F(FsPluginTest, WritesReadsListsAndRemovesFiles) {
    auto file = at("halvoren/downloads/a.bin");
    ASSERT_TRUE(call(router, "plugin:fs|mkdir", {{"path", at("halvoren/downloads")}, {"options", {{"recursive", true}}}}));
    Bytes content{0, 1, 2, 255, 10};
    auto written = send(router, "plugin:fs|write_file", Payload{content}, main_page_caller(), {{"path", file}}).wait();
    EXPECT_EQ(value(written), Json(nullptr));
    EXPECT_EQ(value(call(router, "plugin:fs|exists", {{"path", file}})), Json(true));
    auto read = call(router, "plugin:fs|read_file", {{"path", file}});
    ASSERT_TRUE(read && std::holds_alternative<Bytes>(*read));
    EXPECT_EQ(std::get<Bytes>(*read), content);
    EXPECT_EQ(value(call(router, "plugin:fs|stat", {{"path", file}}))["size"], 5);
    auto listing = value(call(router, "plugin:fs|read_dir", {{"path", at("halvoren/downloads")}}));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["name"], "a.bin");
    EXPECT_EQ(listing[0]["isFile"], true);
    ASSERT_TRUE(call(router, "plugin:fs|copy_file", {{"fromPath", file}, {"toPath", at("b.bin")}}));
    ASSERT_TRUE(call(router, "plugin:fs|rename", {{"oldPath", at("b.bin")}, {"newPath", at("c.bin")}}));
    EXPECT_EQ(value(call(router, "plugin:fs|exists", {{"path", at("c.bin")}})), Json(true));
    ASSERT_TRUE(call(router, "plugin:fs|remove", {{"path", file}}));
    EXPECT_EQ(value(call(router, "plugin:fs|exists", {{"path", file}})), Json(false));
}

TEST_F(FsPluginTest, ReadsOnlyTheHeadItIsAskedFor) {
    auto file = at("head.bin");
    Bytes content{1, 2, 3, 4, 5};
    ASSERT_TRUE(send(router, "plugin:fs|write_file", Payload{content}, main_page_caller(), {{"path", file}}).wait());
    struct Case {
        Json options;
        Bytes expected;
    };
    const std::vector<Case> cases{
        {{{"maxBytes", 0}}, {}},
        {{{"maxBytes", 3}}, {1, 2, 3}},
        {{{"maxBytes", 5}}, content},
        {{{"maxBytes", 100}}, content},
        {{{"maxBytes", -1}}, content},
        {{{"maxBytes", "3"}}, content},
        {Json::object(), content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.dump());
        auto read = call(router, "plugin:fs|read_file", {{"path", file}, {"options", c.options}});
        ASSERT_TRUE(read && std::holds_alternative<Bytes>(*read));
        EXPECT_EQ(std::get<Bytes>(*read), c.expected);
    }
}

TEST_F(FsPluginTest, FailsWithTextsThePageCanRead) {
    auto missing = at("nothing.bin");
    EXPECT_EQ(failure(call(router, "plugin:fs|read_file", {{"path", missing}})),
              "failed to read " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(failure(call(router, "plugin:fs|stat", {{"path", missing}})),
              "failed to stat " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(failure(call(router, "plugin:fs|read_file", {{"path", "/etc/passwd"}})), "forbidden path: /etc/passwd");
    EXPECT_EQ(failure(send(router, "plugin:fs|write_file", Payload{Bytes{1}}, main_page_caller(), {{"path", "/tmp/x"}}).wait()),
              "forbidden path: /tmp/x");
    EXPECT_EQ(failure(call(router, "plugin:fs|write_file", {{"path", at("x")}})), "write_file takes the file's bytes as the body");
}

TEST_F(FsPluginTest, PathCommandsResolveAndSplitPaths) {
    struct Case {
        std::string command;
        Json args;
        Json expected;
    };
    const std::vector<Case> cases{
        {"resolve_directory", {{"directory", "AppLocalData"}}, (dir.path / "data").string()},
        {"resolve_directory", {{"directory", "Download"}, {"path", "a.txt"}}, (dir.path / "dl" / "a.txt").string()},
        {"join", {{"paths", {"/a", "b/", "c.txt"}}}, "/a/b/c.txt"},
        {"join", {{"paths", {"/a", "../b"}}}, "/b"},
        {"normalize", {{"path", "/a/./b//c/"}}, "/a/b/c"},
        {"basename", {{"path", "/a/b/report.final.PDF"}}, "report.final.PDF"},
        {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
        {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
        {"extname", {{"path", "/a/report.final.PDF"}}, "PDF"},
        {"is_absolute", {{"path", "a/b"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        EXPECT_EQ(value(call(router, "plugin:path|" + c.command, c.args)), c.expected);
    }
    EXPECT_EQ(failure(call(router, "plugin:path|resolve_directory", {{"directory", "Root"}})), "unknown directory Root");
}

}  // namespace
}  // namespace halvoren::test

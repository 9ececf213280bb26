// File access inside the scope, with texts that name a missing file as such.
#include "call_harness.hpp"
#include "framework/acl/no_link_walk.hpp"
#include "framework/bridge/body_file.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/path_plugin.hpp"
#include "grants.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;

// Drives the file and path commands through a CommandRouter: a test sends a command name with JSON
// arguments, sometimes with a byte body, and compares the answer or the error text with what is on
// disk. The fixture builds the scope from the granted patterns and from directories below a
// temporary one, so real files back the checks. Its access check admits every call, which leaves
// refusals to the plugins and the scope. The link-swap test goes round the router and calls the
// scope and the walk functions itself, because it has to change the disk between the check and the
// use.
class FsPluginTest : public ::testing::Test {
protected:
    FsPluginTest()
        : dirs{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"},
          fs_plugin(router, std::make_shared<framework::acl::FsScope>(config::grants().fs_scope, dirs)),
          path_plugin(router, dirs, "app.test") {
        // With the grant check answering yes to everything, an error in these tests comes from the
        // scope or the command and not from the access list.
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
        // Only the data folder exists at the start; a test that needs the config or dl folder on
        // disk creates it first.
        fs::create_directories(dir.path / "data");
    }

    // Keep the argument relative: joining a std::filesystem path with an absolute one discards the
    // left side, and the result would leave the data folder.
    std::string at(const std::string& rel) { return (dir.path / "data" / rel).string(); }

    // One call that must fail. The command is written without its plugin prefix, and the error is
    // compared as a whole text, so a changed wording fails the test.
    struct RefusedCall {
        const char* what;
        std::string command;
        Json args;
        std::string error;
    };
    // Runs the calls in order with EXPECT, so one wrong text does not hide the cases after it; the
    // trace adds the case's label to a failure.
    void expect_refused(const std::vector<RefusedCall>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(failure(call(router, "plugin:fs|" + c.command, c.args)), c.error);
        }
    }

    // Members are built in this order whatever the initialiser list says: the directory before the
    // paths derived from it, and the router before the plugins that receive it. Destruction runs
    // backwards, so the plugins go before the router and the directory goes last.
    TempDirectory dir{"bridge-fs"};
    framework::acl::ScopeDirectories dirs;
    CommandRouter router;
    framework::plugins::FsPlugin fs_plugin;
    framework::plugins::PathPlugin path_plugin;
};

TEST_F(FsPluginTest, WritesReadsListsAndRemovesFiles) {
    auto file = at("halvoren/downloads/a.bin");
    // Recursive is needed because neither halvoren nor downloads exists yet below the data folder.
    ASSERT_TRUE(call(router, "plugin:fs|mkdir", {{"path", at("halvoren/downloads")}, {"options", {{"recursive", true}}}}));
    // Zero and 255 are in here because text handling would damage them: a zero ends a C string,
    // and 255 cannot occur in UTF-8.
    Bytes content{0, 1, 2, 255, 10};
    // The bytes travel as the body, while the path goes in the separate JSON argument at the end.
    auto written = send(router, "plugin:fs|write_file", Payload{content}, main_page_caller(), {{"path", file}}).wait();
    EXPECT_EQ(value(written), Json(nullptr));
    EXPECT_EQ(value(call(router, "plugin:fs|exists", {{"path", file}})), Json(true));
    auto read = call(router, "plugin:fs|read_file", {{"path", file}});
    // The answer is a variant, so the test stops here unless it holds bytes; std::get in the next
    // step would throw on a JSON answer.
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
    // A path that is gone makes exists answer false; it is not an error, unlike read_file or stat
    // on a missing file.
    EXPECT_EQ(value(call(router, "plugin:fs|exists", {{"path", file}})), Json(false));
}

TEST_F(FsPluginTest, WritesALargeBodyFromItsFile) {
    auto body = framework::bridge::BodyFile::create(dir.path / "bodies");
    ASSERT_TRUE(body) << body.error();
    Bytes content(200 * 1024);
    // The division keeps blocks from looking alike, so a lost or swapped block shows. i * 7 alone
    // repeats every 256 bytes; with i / 251 added, index 0 gives 0 and index 256 gives 1792 + 1,
    // which is 1 in a byte. Blocks 64 KiB apart differ by 5 or 6.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    ASSERT_TRUE((*body)->append(content.data(), content.size()));
    // The same body is sent three times below, so writing it out must leave its content readable
    // for the next round.
    const framework::bridge::BodyFilePtr file = std::move(*body);
    auto target = at("large.bin");
    Bytes expected;
    // The first write creates the file, the second must replace it and the third must extend it:
    // the size goes 204800, 204800, 409600 bytes. Without the second round, a plain write that
    // appended would go unnoticed.
    for (bool append : {false, false, true}) {
        SCOPED_TRACE(append ? "appended" : "written");
        auto written = send(router, "plugin:fs|write_file", Payload{file}, main_page_caller(),
                            {{"path", target}, {"options", {{"append", append}}}}).wait();
        EXPECT_EQ(value(written), Json(nullptr));
        if (!append) expected.clear();
        expected.insert(expected.end(), content.begin(), content.end());
        auto read = call(router, "plugin:fs|read_file", {{"path", target}});
        ASSERT_TRUE(read && std::holds_alternative<Bytes>(*read));
        EXPECT_EQ(std::get<Bytes>(*read), expected);
    }
}

TEST_F(FsPluginTest, ReadsOnlyTheHeadItIsAskedFor) {
    auto file = at("head.bin");
    Bytes content{1, 2, 3, 4, 5};
    ASSERT_TRUE(send(router, "plugin:fs|write_file", Payload{content}, main_page_caller(), {{"path", file}}).wait());
    struct Case {
        Json options;
        Bytes expected;
    };
    // Zero is a real limit and gives an empty answer, while a limit beyond the five bytes gives
    // what there is. A negative number, a number sent as text and a missing option all count as no
    // limit and return the whole file.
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
    // The text is made of the action, the path as sent and the system's message with its number,
    // where 2 is ENOENT.
    EXPECT_EQ(failure(call(router, "plugin:fs|read_file", {{"path", missing}})),
              "failed to read " + missing + ": No such file or directory (os error 2)");
    EXPECT_EQ(failure(call(router, "plugin:fs|stat", {{"path", missing}})),
              "failed to stat " + missing + ": No such file or directory (os error 2)");
    // A path outside the scope gets the scope's text, with no system error that would tell whether
    // the file exists.
    EXPECT_EQ(failure(call(router, "plugin:fs|read_file", {{"path", "/etc/passwd"}})), "forbidden path: /etc/passwd");
    EXPECT_EQ(failure(send(router, "plugin:fs|write_file", Payload{Bytes{1}}, main_page_caller(), {{"path", "/tmp/x"}}).wait()),
              "forbidden path: /tmp/x");
    // This path is inside the scope and the call carries JSON only, so the missing byte body is
    // the reason for the refusal.
    EXPECT_EQ(failure(call(router, "plugin:fs|write_file", {{"path", at("x")}})), "write_file takes the file's bytes as the body");
}

TEST_F(FsPluginTest, ReadsRegularFilesOnlyAndNoneAboveTheLimit) {
    fs::create_directories(dir.path / "dl");
    auto pipe = (dir.path / "dl" / "pipe").string();
    // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
    // command has to find out the file type without such a wait, or the test hangs.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // Sparse: its size costs no disk.
    auto huge = at("huge.bin");
    { std::ofstream(huge).put('x'); }
    // Grows the one-byte file to 2 GiB; everything after the x reads as zeros.
    fs::resize_file(huge, 2ull << 30);
    // The number comes from the plugin's own constant, so the text follows a change of the limit,
    // as long as the limit stays below 2 GiB.
    const std::string too_large = "failed to read " + huge + ": the file is larger than the limit of " +
                                  std::to_string(framework::plugins::read_file_limit) + " bytes";
    // The last case asks for 3 GiB, which shows that maxBytes can lower the amount read but cannot
    // raise the fixed limit.
    const std::vector<RefusedCall> cases{
        {"a named pipe with no writer", "read_file", {{"path", pipe}}, "failed to read " + pipe + ": not a regular file"},
        {"a directory", "read_file", {{"path", (dir.path / "data").string()}},
         "failed to read " + (dir.path / "data").string() + ": not a regular file"},
        {"a copy from a named pipe", "copy_file", {{"fromPath", pipe}, {"toPath", at("copy")}},
         "failed to copy " + pipe + ": not a regular file"},
        {"a file above the limit, no limit asked", "read_file", {{"path", huge}}, too_large},
        {"a file above the limit, a larger limit asked", "read_file",
         {{"path", huge}, {"options", {{"maxBytes", 3ull << 30}}}}, too_large},
    };
    expect_refused(cases);
    // The source must be judged before the target is created, otherwise a refused copy would leave
    // an empty file behind.
    EXPECT_FALSE(fs::exists(at("copy")));
    // A head of the large file is still fine.
    auto head = call(router, "plugin:fs|read_file", {{"path", huge}, {"options", {{"maxBytes", 2}}}});
    ASSERT_TRUE(head && std::holds_alternative<Bytes>(*head));
    // The second byte comes from the sparse part, hence the zero.
    EXPECT_EQ(std::get<Bytes>(*head), (Bytes{'x', 0}));
}

TEST_F(FsPluginTest, CopyingAFileOntoItselfLeavesItWhole) {
    auto file = at("same.txt");
    { std::ofstream(file) << "keep me"; }
    // A hard link is the same file under a second name, so comparing paths would miss it; the
    // command has to compare the files themselves.
    fs::create_hard_link(file, at("other-name.txt"));
    for (const auto& target : {file, at("other-name.txt")}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(failure(call(router, "plugin:fs|copy_file", {{"fromPath", file}, {"toPath", target}})),
                  "failed to copy " + file + ": source and target are the same file");
        // "keep me" is 7 bytes. Had the target been truncated before the comparison, the size
        // would be 0 even though the call failed.
        EXPECT_EQ(fs::file_size(file), 7u);
    }
}

TEST_F(FsPluginTest, TheRootsOfTheScopeAreNeverRemovedOrRenamed) {
    // The content in each root makes a recursive removal visible afterwards.
    for (const auto& root : {dir.path / "data", dir.path / "config", dir.path / "dl"}) fs::create_directories(root / "inside");
    const std::string data = (dir.path / "data").string(), downloads = (dir.path / "dl").string();
    const auto refused = [](const std::string& p) { return "a root of the file scope cannot be removed or renamed: " + p; };
    // Rename is tried with a root as its source and as its target, since either would take the
    // root away. The path ending in "/." names the same folder as dl and must be recognised, while
    // the error quotes it as it was sent.
    const std::vector<RefusedCall> cases{
        {"Downloads, recursively", "remove", {{"path", downloads}, {"options", {{"recursive", true}}}}, refused(downloads)},
        {"Downloads", "remove", {{"path", downloads}}, refused(downloads)},
        {"the configuration folder", "remove", {{"path", (dir.path / "config").string()}, {"options", {{"recursive", true}}}},
         refused((dir.path / "config").string())},
        {"Downloads written as a/./b", "remove", {{"path", (dir.path / "dl" / ".").string()}}, refused((dir.path / "dl" / ".").string())},
        {"a root renamed away", "rename", {{"oldPath", data}, {"newPath", downloads + "/data"}}, refused(data)},
        {"a folder renamed over a root", "rename", {{"oldPath", downloads + "/inside"}, {"newPath", data}}, refused(data)},
    };
    expect_refused(cases);
    for (const auto& root : {dir.path / "data", dir.path / "config", dir.path / "dl"}) EXPECT_TRUE(fs::exists(root / "inside"));
    // What is inside a root goes as before.
    EXPECT_TRUE(call(router, "plugin:fs|remove", {{"path", downloads + "/inside"}, {"options", {{"recursive", true}}}}));
    EXPECT_FALSE(fs::exists(dir.path / "dl" / "inside"));
}

TEST_F(FsPluginTest, RecursiveCommandsAndStatNeverFollowALink) {
    fs::create_directories(dir.path / "outside");
    { std::ofstream(dir.path / "outside" / "precious.txt") << "x"; }
    fs::create_directories(at("tree/sub/deeper"));
    { std::ofstream(at("tree/sub/deeper/file.txt")) << "y"; }
    // The link sits inside the tree to be removed: the removal has to delete the link as an entry
    // and must not descend into the folder it points to.
    fs::create_directory_symlink(dir.path / "outside", at("tree/sub/link"));
    EXPECT_TRUE(call(router, "plugin:fs|remove", {{"path", at("tree")}, {"options", {{"recursive", true}}}}));
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_TRUE(fs::exists(dir.path / "outside" / "precious.txt"));

    // Made directories are real ones; a link on the way stops the walk.
    EXPECT_TRUE(call(router, "plugin:fs|mkdir", {{"path", at("a/b/c")}, {"options", {{"recursive", true}}}}));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    // Repeating the call on a finished tree succeeds, so callers need not ask first whether the
    // directory exists.
    EXPECT_TRUE(call(router, "plugin:fs|mkdir", {{"path", at("a/b/c")}, {"options", {{"recursive", true}}}}));
    auto status = value(call(router, "plugin:fs|stat", {{"path", at("a/b/c")}}));
    EXPECT_EQ(status["isDirectory"], true);
    EXPECT_TRUE(status["mtime"].is_number_integer());
}

// The scope checks a path, then a link is swapped in before the walk: the walk meets the link as a
// link, removes it as itself or stops, and nothing outside is touched.
TEST(NoLinkWalk, ALinkSwappedInAfterTheCheckIsNeverFollowed) {
    TempDirectory dir{"no-link-walk"};
    framework::acl::ScopeDirectories dirs{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"};
    fs::create_directories(dirs.app_data);
    framework::acl::FsScope scope({"$APPDATA/**"}, dirs);
    const fs::path outside = dir.path / "outside";
    struct Case {
        const char* what;
        const char* checked;  // below the data folder
        const char* swapped;  // the directory a link to outside replaces after the check
        bool removed;
    };
    // In the first two cases the link lies at or below the path to remove and goes away as an
    // entry. In the third, "up" comes before it, so the walk cannot reach "up/tree" without
    // following a link and must fail.
    const Case cases[] = {
        {"a directory inside the tree", "tree", "tree/sub", true},
        {"the tree itself", "tree", "tree", true},
        {"a directory on the way to the tree", "up/tree", "up", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round leaves links and missing folders behind, so both sides are rebuilt.
        // remove_all deletes a link without entering its target.
        fs::remove_all(dirs.app_data);
        fs::remove_all(outside);
        // The outside folder mirrors the checked layout, so a followed link would find a real
        // tree/sub to delete rather than fail by luck.
        fs::create_directories(outside / "tree" / "sub");
        { std::ofstream(outside / "precious.txt") << "x"; }
        { std::ofstream(outside / "tree" / "sub" / "precious.txt") << "x"; }
        fs::create_directories(dirs.app_data / c.checked / "sub");
        { std::ofstream(dirs.app_data / c.checked / "sub" / "file.txt") << "y"; }
        // The check has to come before the swap; its result is then used unchanged, just as a
        // command would use it.
        auto resolved = scope.check_below_root((dirs.app_data / c.checked).string());
        ASSERT_TRUE(resolved) << resolved.error();
        fs::remove_all(dirs.app_data / c.swapped);
        fs::create_directory_symlink(outside, dirs.app_data / c.swapped);

        auto removed = framework::acl::remove_tree_without_links(*resolved);
        EXPECT_EQ(removed.has_value(), c.removed);
        EXPECT_TRUE(fs::exists(outside / "precious.txt"));
        EXPECT_TRUE(fs::exists(outside / "tree" / "sub" / "precious.txt"));
        auto made = framework::acl::make_directories_without_links(*resolved / "made");
        // These are the two places a followed link would reach: "tree" pointing outside gives
        // outside/made, and "up" pointing outside gives outside/tree/made.
        EXPECT_FALSE(fs::exists(outside / "made"));
        EXPECT_FALSE(fs::exists(outside / "tree" / "made"));
        // After a successful removal the path may be made anew, so the result is left open; with
        // "up" still a link, it has to fail.
        if (!c.removed) {
            EXPECT_FALSE(made);
        }
    }
}

TEST_F(FsPluginTest, PathCommandsResolveAndSplitPaths) {
    struct Case {
        std::string command;
        Json args;
        Json expected;
    };
    // Joining also normalises: "/a" and "../b" give "/a/../b", which becomes "/b". Only the last
    // dot counts for the extension, and extname answers without the dot while basename takes ext
    // with it.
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
    // An unknown directory name is an error; it does not fall back to some default folder.
    EXPECT_EQ(failure(call(router, "plugin:path|resolve_directory", {{"directory", "Root"}})), "unknown directory Root");
}

}  // namespace
}  // namespace halvoren::test

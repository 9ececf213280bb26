// Removing a list of cache files in one call, under the same scope and link rules as single removal.
#include "call_harness.hpp"
#include "framework/plugins/fs_remove_files.hpp"
#include "grants.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;

// Sends lists of paths to one removal command and checks both its answer and the disk. The answer
// counts removed and missing files and lists failures with path and reason, so one bad entry does
// not stop the others. The fixture puts a cache folder inside the granted scope and a second
// folder outside it, and opens the router to every call, which leaves the refusals to the command.
class FsRemoveFilesTest : public ::testing::Test {
protected:
    FsRemoveFilesTest()
        : dirs{dir.path / "data", dir.path / "config", dir.path / "data", dir.path / "dl"},
          plugin(router, std::make_shared<framework::acl::FsScope>(config::grants().fs_scope, dirs)) {
        admit_all(router);
        fs::create_directories(cache);
        fs::create_directories(outside);
    }

    // The parent folder must exist: a stream that cannot open its file reports nothing here, and
    // the test would go on without it.
    static void write(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }
    // For calls expected to succeed as a whole; the test of malformed arguments uses call
    // directly, because there the call itself fails.
    Json remove(const Json& paths) { return value(call(router, "plugin:fs|remove_files", {{"paths", paths}})); }

    TempDirectory dir{"bridge-fs-remove-files"};
    framework::acl::ScopeDirectories dirs;
    fs::path cache = dir.path / "data" / "halvoren" / "downloads";
    fs::path outside = dir.path / "elsewhere";
    CommandRouter router;
    framework::plugins::FsRemoveFilesPlugin plugin;
};

TEST_F(FsRemoveFilesTest, RemovesEveryListedFileAndCountsTheMissingApart) {
    Json paths = Json::array();
    for (int i = 0; i < 50; ++i) {
        write(cache / ("f" + std::to_string(i)));
        paths.push_back((cache / ("f" + std::to_string(i))).string());
    }
    write(cache / "kept");
    // Inside the scope but never created, so it is counted as missing and does not show up in
    // failed.
    paths.push_back((cache / "never-there").string());
    auto answer = remove(paths);
    EXPECT_EQ(answer["removed"], 50);
    EXPECT_EQ(answer["missing"], 1);
    EXPECT_EQ(answer["failed"], Json::array());
    EXPECT_FALSE(fs::exists(cache / "f0"));
    EXPECT_FALSE(fs::exists(cache / "f49"));
    EXPECT_TRUE(fs::exists(cache / "kept"));
}

TEST_F(FsRemoveFilesTest, LeavesWhatItMayNotRemoveAndReportsIt) {
    write(outside / "secret", "keep me");
    write(cache / "target", "keep me too");
    fs::create_symlink(outside / "secret", cache / "link-out");
    fs::create_symlink(cache / "target", cache / "link-in");
    fs::create_directories(cache / "folder");
    write(cache / "folder" / "inner");
    write(cache / "plain");
    struct Case {
        fs::path path;
        std::string error_part;
    };
    // link-out resolves outside the scope and is stopped there. link-in resolves inside, passes
    // the scope and is refused at removal because it is a link. The dotted path leads back to
    // plain, yet ".." alone gets it refused.
    const std::vector<Case> cases{
        {outside / "secret", "forbidden path"},
        {cache / "link-out", "forbidden path"},
        {cache / "link-in", "Operation not permitted"},
        {cache / "folder", "Is a directory"},
        {cache / ".." / "downloads" / "plain", "forbidden path"},
    };
    Json paths = Json::array();
    for (const auto& c : cases) paths.push_back(c.path.string());
    // The one removable file comes last, so it goes only if the five failures before it did not
    // end the run.
    paths.push_back((cache / "plain").string());
    auto answer = remove(paths);
    EXPECT_EQ(answer["removed"], 1);
    ASSERT_EQ(answer["failed"].size(), cases.size());
    // Failures are matched by index, so they must keep the order of the request.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path.string());
        EXPECT_EQ(answer["failed"][i]["path"], cases[i].path.string());
        EXPECT_NE(answer["failed"][i]["error"].get<std::string>().find(cases[i].error_part), std::string::npos)
            << answer["failed"][i]["error"];
    }
    EXPECT_TRUE(fs::exists(outside / "secret"));
    EXPECT_TRUE(fs::exists(cache / "target"));
    // is_symlink looks at the link itself, whereas exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(cache / "link-in"));
    EXPECT_TRUE(fs::exists(cache / "folder" / "inner"));
    EXPECT_FALSE(fs::exists(cache / "plain"));
}

TEST_F(FsRemoveFilesTest, RefusesArgumentsThatAreNotAListOfTexts) {
    const std::vector<Json> bad{Json("one path"), Json::array({1, 2}), Json::object()};
    for (const auto& paths : bad) {
        SCOPED_TRACE(paths.dump());
        auto answer = call(router, "plugin:fs|remove_files", {{"paths", paths}});
        EXPECT_FALSE(answer);
    }
    // A missing list is an error, but an empty one is a valid request that removes nothing.
    EXPECT_FALSE(call(router, "plugin:fs|remove_files", Json::object()));
    EXPECT_EQ(remove(Json::array())["removed"], 0);
}

}  // namespace
}  // namespace halvoren::test

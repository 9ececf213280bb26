// The download command writes the body into a scoped file and reports progress on its channel.
#include "call_harness.hpp"
#include "framework/bridge/batch_codec.hpp"
#include "framework/plugins/download_cancels.hpp"
#include "framework/plugins/download_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "grants.hpp"
#include "loopback_http_server.hpp"
#include "trickle_http_server.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;

// Sets up the download plugin against a loopback server with fixed replies and a temporary
// directory as file scope. Downloads run as calls from the fixture's own page, so their channel
// messages can be read back through progress().
class DownloadTest : public ::testing::Test {
protected:
    // /cut ends its transfer before the body is complete. /hop redirects back to this server and
    // must work, while /away redirects to an address the policy does not list.
    DownloadTest()
        : server({{"/photo.jpg", {200, std::string(3'000'000, 'p')}},
                  {"/gone", {404, "no"}},
                  {"/busy", {503, "later"}},
                  {"/cut", {200, std::string(100'000, 'c'), true}},
                  {"/hop", {302, "", false, "http://{self}/photo.jpg"}},
                  {"/away", {302, "", false, "http://localhost:1/photo.jpg"}}}),
          // The page may fetch from this server alone, as its policy would say.
          plugin(router,
                 std::make_shared<framework::acl::FsScope>(
                     config::grants().fs_scope,
                     framework::acl::ScopeDirectories{dir.path, dir.path / "c", dir.path, dir.path / "dl"}),
                 std::make_shared<framework::acl::FetchReach>(framework::ContentPolicy{
                     {{"connect-src", {"'self'", "ipc:", "http://127.0.0.1:" + std::to_string(server.port())}}}})) {
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    }

    Answer download(const std::string& path, const std::string& file) { return download_url(server.url(path), file); }
    // Sends id 1 each time, which the cancel test relies on, and names channel 5 for progress. The
    // caller is the fixture's page, so the reports queue up there.
    Answer download_url(const std::string& url, const std::string& file) {
        return call(router, "plugin:upload|download",
                    {{"id", 1}, {"url", url}, {"filePath", file}, {"onProgress", {{"__channel__", 5}}}},
                    main_page_caller(page));
    }

    // Takes the queued reports off the page, so call it once the download has answered; a later
    // call returns only newer ones.
    std::vector<Json> progress() {
        std::vector<Json> out;
        auto batch = page->take_batch();
        auto messages = framework::bridge::decode_batch(batch);
        for (const auto& m : *messages)
            out.push_back(Json::parse(std::string(m.data.begin(), m.data.end())));
        return out;
    }

    // The order of these members matters, since they are initialised as declared: the plugin's
    // scope reads the directory's path and its policy reads the server's port, so both must exist
    // first. The router precedes the plugin for the same reason.
    TempDirectory dir{"bridge-download"};
    LoopbackHttpServer server;
    CommandRouter router;
    framework::plugins::DownloadPlugin plugin;
    std::shared_ptr<PageLink> page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
};

TEST_F(DownloadTest, WritesTheFileAndReportsGrowingProgress) {
    auto file = (dir.path / "photo.jpg").string();
    EXPECT_EQ(value(download("/photo.jpg", file)), Json(nullptr));
    EXPECT_EQ(fs::file_size(file), 3'000'000u);
    auto reports = progress();
    ASSERT_FALSE(reports.empty());
    std::uint64_t last = 0;
    for (const auto& r : reports) {
        // Equal values in a row are allowed, a step back is not. How many reports arrive is left
        // open; only the last one is fixed, at 3,000,000 of 3,000,000.
        EXPECT_GE(r["progress"].get<std::uint64_t>(), last);
        last = r["progress"];
    }
    EXPECT_EQ(reports.back(), (Json{{"progress", 3'000'000}, {"total", 3'000'000}}));
}

TEST_F(DownloadTest, FailsWithTheStatusOrTheTransferError) {
    auto file = (dir.path / "x.bin").string();
    EXPECT_EQ(failure(download("/gone", file)), "download failed: HTTP status 404");
    EXPECT_EQ(failure(download("/busy", file)), "download failed: HTTP status 503");
    // Only the prefix is compared, because the rest of the text depends on how the transfer broke
    // off.
    auto cut = failure(download("/cut", file));
    EXPECT_TRUE(cut.starts_with("download failed: ")) << cut;
    // The address is allowed here and the target is not, so the refusal comes from the file scope.
    // It has its own text without the "download failed" prefix.
    EXPECT_EQ(failure(download("/photo.jpg", "/tmp/escape.jpg")), "forbidden path: /tmp/escape.jpg");
    EXPECT_EQ(failure(call(router, "plugin:upload|download",
                           {{"url", "file:///etc/passwd"}, {"filePath", file}, {"onProgress", {{"__channel__", 5}}}},
                           main_page_caller(page))),
              "url not allowed by the page's policy: file:///etc/passwd");
    // Like the call before it, this one carries no id, yet the error names onProgress: a download
    // may be sent without an id, but not without a progress channel.
    EXPECT_EQ(failure(call(router, "plugin:upload|download", {{"url", server.url("/photo.jpg")}, {"filePath", file}})),
              "command plugin:upload|download missing required key onProgress");
}

TEST_F(DownloadTest, AFailedDownloadLeavesNoFileAndKeepsTheOldOne) {
    struct Case {
        const char* what;
        const char* path;
        std::optional<std::string> before;  // the target's content before the download, if it existed
    };
    // Both kinds of failure, an error status and a transfer cut midway, are tried with and without
    // an existing target. An error status brings a body too ("no"), which must not end up in the
    // file.
    const std::vector<Case> cases{
        {"not found, new file", "/gone", std::nullopt},
        {"not found, file already there", "/gone", "kept"},
        {"cut short, new file", "/cut", std::nullopt},
        {"cut short, file already there", "/cut", "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = dir.path / "target.bin";
        // Each case starts without a target; otherwise the "kept" file of one case would still be
        // there for the next.
        fs::remove(file);
        // The temporary stream closes at the end of the statement, so the old content is on disk
        // before the download starts. The directory then holds exactly one entry, and must still
        // hold one afterwards; without an old file the count must be 0.
        if (c.before) std::ofstream(file) << *c.before;
        EXPECT_FALSE(download(c.path, file.string()).has_value());
        if (c.before) {
            std::ifstream in(file);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *c.before);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        // No partial file is left beside it either.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), c.before ? 1 : 0);
    }
}

TEST_F(DownloadTest, FetchesOnlyWhatThePagePolicyAdmits) {
    auto file = (dir.path / "x.bin").string();
    // Same host on the next port up, to show that the port is part of what the policy compares.
    const std::string other_port = "http://127.0.0.1:" + std::to_string(server.port() + 1) + "/photo.jpg";
    const std::string by_name = "http://localhost:" + std::to_string(server.port()) + "/photo.jpg";
    EXPECT_EQ(failure(download_url(other_port, file)), "url not allowed by the page's policy: " + other_port);
    EXPECT_EQ(failure(download_url(by_name, file)), "url not allowed by the page's policy: " + by_name);
    // The refusals must come before any connection is made, so the server has counted no request
    // at all.
    EXPECT_EQ(server.requests(), 0);
    EXPECT_FALSE(fs::exists(file));
    // A redirect is checked like the first address.
    EXPECT_EQ(failure(download("/away", file)),
              "download failed: the address is outside what the page may fetch: http://localhost:1/photo.jpg");
    EXPECT_FALSE(fs::exists(file));
    // A redirect that stays within the policy is followed to the end, so the check on each hop
    // does not rule out redirects as such.
    EXPECT_EQ(value(download("/hop", file)), Json(nullptr));
    EXPECT_EQ(fs::file_size(file), 3'000'000u);
}

// Many downloads that a host trickles out byte by byte hold only the download pool: file and database
// commands keep answering meanwhile, and each download ends at its deadline at the latest.
TEST(DownloadPool, TricklingDownloadsStarveNoOtherCommand) {
    TempDirectory dir{"bridge-download-pool"};
    TrickleHttpServer server;
    CommandRouter router;
    admit_all(router);
    // Shared by the download and file plugins, so the note read below lies in the same scope the
    // downloads write to.
    auto scope = std::make_shared<framework::acl::FsScope>(
        config::grants().fs_scope, framework::acl::ScopeDirectories{dir.path, dir.path / "c", dir.path, dir.path / "dl"});
    framework::plugins::DownloadPlugin downloads(
        router, scope,
        std::make_shared<framework::acl::FetchReach>(framework::ContentPolicy{
            {{"connect-src", {"http://127.0.0.1:" + std::to_string(server.port())}}}}),
        framework::plugins::DownloadLimits{std::chrono::seconds(3), 1});
    framework::plugins::FsPlugin files(router, scope);
    framework::plugins::SqlPlugin sql(router, dir.path / "c");
    { std::ofstream(dir.path / "note.txt") << "still here"; }

    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    // Uses send() and not call(), which would wait for each download before starting the next and
    // so never have several open together.
    std::vector<PendingAnswer> pending;
    for (int i = 0; i < 32; ++i)
        pending.push_back(send(router, "plugin:upload|download",
                               Payload{Json{{"url", server.url("/slow")},
                                            {"filePath", (dir.path / ("slow-" + std::to_string(i))).string()},
                                            {"onProgress", {{"__channel__", i + 1}}}}},
                               main_page_caller(page)));
    while (server.connections() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The slow downloads are under way at this point. If file reads shared their threads, this
    // call would have to wait for a download to end.
    auto read = call(router, "plugin:fs|read_file", {{"path", (dir.path / "note.txt").string()}});
    ASSERT_TRUE(read && std::holds_alternative<Bytes>(*read)) << failure(read);
    EXPECT_EQ(std::get<Bytes>(*read), (Bytes{'s', 't', 'i', 'l', 'l', ' ', 'h', 'e', 'r', 'e'}));
    // The select below refers to the database by this same name, so it has to be loaded first.
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", "sqlite:pool.db"}}));
    EXPECT_EQ(value(call(router, "plugin:sql|select", {{"db", "sqlite:pool.db"}, {"query", "SELECT 1 AS one"}})),
              Json::parse(R"([{"one":1}])"));
    // Four at a time: the others wait their turn, not on other commands' threads.
    EXPECT_LE(server.connections(), 4);

    // The first four run into their deadline; those still waiting by then get no turn.
    for (auto& p : pending) {
        // wait() itself gives up after 20 seconds with a text starting "test:", which the prefix
        // check below rejects. A download that is never answered therefore cannot pass as one that
        // failed.
        auto answer = p.wait();
        ASSERT_FALSE(answer);
        EXPECT_TRUE(answer.error().starts_with("download failed: ")) << answer.error();
    }
    // Fewer than 32 connections means that some queued downloads failed without reaching the
    // server. Giving each a full turn would take eight rounds of four at 3 seconds, or 24 seconds.
    EXPECT_LT(server.connections(), 32);
    // Neither the downloads that had begun nor those that got no turn may leave a target file.
    for (int i = 0; i < 32; ++i) EXPECT_FALSE(fs::exists(dir.path / ("slow-" + std::to_string(i))));
}

TEST_F(DownloadTest, ACancelStopsTheDownloadOfItsIdAndKeepsNoFile) {
    // The fixture sends its downloads with id 1, so that is the id cancelled before the download
    // starts.
    auto file = (dir.path / "photo.jpg").string();
    // The cancel overtook its download on the way in: the download stops at its first chunk.
    EXPECT_EQ(value(call(router, "plugin:upload|cancel_download", {{"id", 1}}, main_page_caller(page))), Json(nullptr));
    EXPECT_EQ(failure(download("/photo.jpg", file)), "download cancelled");
    EXPECT_FALSE(fs::exists(file));
    // The directory was empty at the start, so any entry here would be a partial file left by the
    // cancelled download.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 0);
    // The cancel is used up: the next download of the same id runs.
    EXPECT_EQ(value(download("/photo.jpg", file)), Json(nullptr));
    EXPECT_EQ(fs::file_size(file), 3'000'000u);
    // Unlike a download, a cancel needs an id, since nothing else tells which download is meant.
    EXPECT_EQ(failure(call(router, "plugin:upload|cancel_download", Json::object(), main_page_caller(page))),
              "command plugin:upload|cancel_download missing required key id");
}

TEST(DownloadCancels, FlagsTheRunningDownloadsOfAnIdAndRemembersFewEarlyOnes) {
    framework::plugins::DownloadCancels cancels;
    // start() hands back the flag a download watches; cancelling its id sets that flag to true.
    // The second id shows that other downloads are left alone.
    auto first = cancels.start(7);
    auto other = cancels.start(8);
    cancels.cancel(7);
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(other->load());
    // Ends both downloads, so ids 7 and 8 no longer count as running before the early cancels are
    // tried.
    cancels.finish(7, first);
    cancels.finish(8, other);
    // Cancels of ids that are not running wait for them, the oldest forgotten first.
    for (std::uint64_t id = 100; id < 100 + framework::plugins::DownloadCancels::remembered_early + 1; ++id)
        cancels.cancel(id);
    // The loop cancels one id more than can be remembered, starting at 100. That pushes out the
    // oldest, so 100 starts unflagged while 101 is still remembered.
    EXPECT_FALSE(cancels.start(100)->load());
    EXPECT_TRUE(cancels.start(101)->load());
    // The start before this one used up the remembered cancel, so a second download with id 101
    // begins unflagged.
    EXPECT_FALSE(cancels.start(101)->load());
}

}  // namespace
}  // namespace halvoren::test

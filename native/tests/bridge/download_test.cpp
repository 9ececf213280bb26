// The download command writes the body into a scoped file and reports progress on its channel.
#include "call_harness.hpp"
#include "framework/bridge/batch_codec.hpp"
#include "framework/plugins/download_plugin.hpp"
#include "grants.hpp"
#include "loopback_http_server.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace halvoren::test {
namespace {

namespace fs = std::filesystem;

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest()
        : server({{"/photo.jpg", {200, std::string(3'000'000, 'p')}},
                  {"/gone", {404, "no"}},
                  {"/busy", {503, "later"}},
                  {"/cut", {200, std::string(100'000, 'c'), true}}}),
          plugin(router, std::make_shared<framework::acl::FsScope>(
                             config::grants().fs_scope,
                             framework::acl::ScopeDirectories{dir.path, dir.path / "c", dir.path, dir.path / "dl"})) {
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    }

    Answer download(const std::string& path, const std::string& file) {
        return call(router, "plugin:upload|download",
                    {{"id", 1}, {"url", server.url(path)}, {"filePath", file}, {"onProgress", {{"__channel__", 5}}}},
                    main_page_caller(page));
    }

    std::vector<Json> progress() {
        std::vector<Json> out;
        auto batch = page->take_batch();
        auto messages = framework::bridge::decode_batch(batch);
        for (const auto& m : *messages)
            out.push_back(Json::parse(std::string(m.data.begin(), m.data.end())));
        return out;
    }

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
        EXPECT_GE(r["progress"].get<std::uint64_t>(), last);
        last = r["progress"];
    }
    EXPECT_EQ(reports.back(), (Json{{"progress", 3'000'000}, {"total", 3'000'000}}));
}

TEST_F(DownloadTest, FailsWithTheStatusOrTheTransferError) {
    auto file = (dir.path / "x.bin").string();
    EXPECT_EQ(failure(download("/gone", file)), "download failed: HTTP status 404");
    EXPECT_EQ(failure(download("/busy", file)), "download failed: HTTP status 503");
    auto cut = failure(download("/cut", file));
    EXPECT_TRUE(cut.starts_with("download failed: ")) << cut;
    EXPECT_EQ(failure(download("/photo.jpg", "/tmp/escape.jpg")), "forbidden path: /tmp/escape.jpg");
    EXPECT_EQ(failure(call(router, "plugin:upload|download",
                           {{"url", "file:///etc/passwd"}, {"filePath", file}, {"onProgress", {{"__channel__", 5}}}},
                           main_page_caller(page)))
                  .substr(0, 17),
              "download failed: ");
    EXPECT_EQ(failure(call(router, "plugin:upload|download", {{"url", server.url("/photo.jpg")}, {"filePath", file}})),
              "command plugin:upload|download missing required key onProgress");
}

}  // namespace
}  // namespace halvoren::test

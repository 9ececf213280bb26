/*
 * Runs http_get against a loopback server with scripted answers and checks the body, the progress
 * fractions, the request headers and the error texts. Answers are registered before a request is
 * made, because an unregistered path gets a 404. The fetch helper turns one call into a Fetched,
 * holding the result beside the fractions reported on the way. Responses arrive in paced chunks,
 * which makes the progress values predictable.
 */
#include "shell/updater/http_download.hpp"

#include "local_http_server.hpp"

#include <gtest/gtest.h>

namespace halvoren::updater {
namespace {

using testing::Answer;
using testing::LocalHttpServer;

struct Fetched {
    std::expected<std::vector<uint8_t>, std::string> result;
    std::vector<double> progress;
};

// The callback appends to run by reference, so run has to outlive the call. The default limit is 1
// << 20, or 1048576 bytes, far above the bodies used here; the failure cases pass 4096 instead.
Fetched fetch(LocalHttpServer& server, const std::string& path, std::size_t max_bytes = 1 << 20, Headers headers = {}) {
    Fetched run;
    run.result = http_get({server.url(path), std::move(headers), "application/octet-stream", max_bytes,
                           [&](double fraction) { run.progress.push_back(fraction); }});
    return run;
}

TEST(HttpDownload, ProgressFollowsTheChunksOfAKnownLength) {
    LocalHttpServer server;
    // The chunks add up to the announced 1000 bytes, so the running totals 400, 800 and 1000 give
    // exactly 0.4, 0.8 and 1.0. This holds only while each chunk is read on its own.
    server.answer("/known", Answer{"200 OK", {std::string(400, 'a'), std::string(400, 'b'), std::string(200, 'c')}, 1000});
    server.answer("/unknown", Answer{"200 OK", {std::string(400, 'a'), std::string(600, 'b')}, std::nullopt});
    server.answer("/empty", Answer{"200 OK", {}, 0});

    const Fetched known = fetch(server, "/known");
    ASSERT_TRUE(known.result.has_value()) << known.result.error();
    EXPECT_EQ(known.result->size(), 1000u);
    EXPECT_EQ(known.progress, (std::vector<double>{0.4, 0.8, 1.0}));

    const Fetched unknown = fetch(server, "/unknown");
    ASSERT_TRUE(unknown.result.has_value()) << unknown.result.error();
    EXPECT_EQ(unknown.result->size(), 1000u);
    // Without a Content-Length there is no total to divide by, so no fraction is reported.
    EXPECT_TRUE(unknown.progress.empty());

    const Fetched empty = fetch(server, "/empty");
    ASSERT_TRUE(empty.result.has_value()) << empty.result.error();
    EXPECT_TRUE(empty.result->empty());
    EXPECT_TRUE(empty.progress.empty());
}

TEST(HttpDownload, AcceptIsAddedOnlyWhenNotGiven) {
    LocalHttpServer server;
    server.answer("/p", testing::whole("x"));
    ASSERT_TRUE(fetch(server, "/p").result.has_value());
    // The upper-case name checks that a caller's header counts as given whatever its case.
    ASSERT_TRUE(fetch(server, "/p", 1 << 20, {{"ACCEPT", "application/x-rpm"}, {"X-Token", "t"}}).result.has_value());
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].headers.at("accept"), "application/octet-stream");
    EXPECT_EQ(seen[0].headers.at("user-agent"), "Halvoren/" HALVOREN_TEST_VERSION " (updater)");
    EXPECT_EQ(seen[1].headers.at("accept"), "application/x-rpm");
    EXPECT_EQ(seen[1].headers.at("x-token"), "t");
}

TEST(HttpDownload, FailuresAreClear) {
    LocalHttpServer server;
    server.answer("/gone", testing::whole("gone", "410 Gone"));
    server.answer("/teapot", testing::whole("", "418 I'm a teapot"));
    server.answer("/moved", testing::whole("", "302 Found"));
    // Announces 1000 bytes but sends 600 before the connection ends.
    server.answer("/truncated", Answer{"200 OK", {std::string(600, 'a')}, 1000});
    // Only 100 bytes are sent, so an error naming 5000 bytes must come from the announced length.
    server.answer("/announced-too-long", Answer{"200 OK", {std::string(100, 'a')}, 5000});
    // With no length announced, the limit has to be applied while receiving: the first 3000 bytes
    // fit in 4096, the total of 6000 does not.
    server.answer("/too-long", Answer{"200 OK", {std::string(3000, 'a'), std::string(3000, 'b')}, std::nullopt});

    const std::vector<std::pair<std::string, std::string>> cases{
        {"/missing", "Download request failed with status: `404 Not Found`"},
        {"/gone", "Download request failed with status: `410 Gone`"},
        {"/teapot", "Download request failed with status: `418 I'm a teapot`"},
        {"/moved", "Download request failed with status: `302 Found`"},
        {"/announced-too-long", "the download of 5000 bytes exceeds the limit of 4096 bytes"},
        {"/too-long", "the download exceeds the limit of 4096 bytes"},
    };
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        const Fetched run = fetch(server, path, 4096);
        ASSERT_FALSE(run.result.has_value());
        EXPECT_EQ(run.result.error(), error);
    }

    const Fetched truncated = fetch(server, "/truncated");
    ASSERT_FALSE(truncated.result.has_value());
    // Only the prefix is compared, which leaves the transport's own wording free to vary.
    EXPECT_TRUE(truncated.result.error().starts_with("download of " + server.url("/truncated") + " failed: "))
        << truncated.result.error();

    // Nothing is expected to listen on port 1, so this covers a failure without any HTTP response.
    const auto refused = http_get({"http://127.0.0.1:1/nothing", {}, "", 100, {}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("download of http://127.0.0.1:1/nothing failed: ")) << refused.error();
}

}  // namespace
}  // namespace halvoren::updater

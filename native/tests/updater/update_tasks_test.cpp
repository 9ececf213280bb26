/*
 * Runs the update coroutines against a local HTTP server, from the published manifest to the
 * downloaded bytes. The Update returned by check_for_update is the input of download_update, and
 * the same settings go to both. A changed copy of that Update then shows that the download checks
 * the address again.
 */
#include "shell/updater/update_tasks.hpp"

#include "framework/runtime.hpp"
#include "local_http_server.hpp"
#include "signing_key.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace halvoren::updater {
namespace {

using testing::LocalHttpServer;

template <class T>
T run(asio::awaitable<T> task) {
    // Starts the coroutine on the runtime's task executor and blocks the test thread until it
    // ends; get also rethrows an exception that escaped the coroutine.
    return asio::co_spawn(framework::Runtime::instance().tasks(), std::move(task), asio::use_future).get();
}

// The framework path: check, then download with progress, for a Debian installation.
TEST(UpdateTasks, CheckThenDownloadTheVerifiedPackage) {
    const auto dir = testing::make_temp_dir();
    const testing::SigningKey key(dir / "key");
    const std::string package(1000, 'D');
    LocalHttpServer server;
    // The path and the platform keys use running_target(), so the test holds on whichever
    // architecture it runs. Only the deb entry carries a real signature; choosing the rpm one
    // would fail.
    server.answer("/desktop/latest-" + running_target() + ".json",
                  testing::whole(nlohmann::json{{"version", "1.2.0"},
                                                {"notes", "Faster start-up"},
                                                {"platforms",
                                                 {{running_target() + "-deb",
                                                   {{"url", server.url("/pkg/deb")}, {"signature", key.sign(package)}}},
                                                  {running_target() + "-rpm",
                                                   {{"url", server.url("/pkg/rpm")}, {"signature", "c2ln"}}}}}}
                                     .dump()));
    server.answer("/pkg/deb", testing::Answer{"200 OK", {package.substr(0, 500), package.substr(500)}, 1000});

    UpdaterSettings settings;
    // The check fills in {{target}}, which must lead to the path answered above.
    settings.endpoints = {server.url("/desktop/latest-{{target}}.json")};
    settings.public_key = key.public_key();
    settings.install_kind = InstallKind::deb;

    const auto update = run(check_for_update(settings));
    ASSERT_TRUE(update.has_value()) << update.error();
    ASSERT_TRUE(update->has_value());
    EXPECT_EQ((*update)->version, "1.2.0");
    EXPECT_EQ((*update)->current_version, "1.1.14");
    EXPECT_EQ((*update)->notes, "Faster start-up");
    EXPECT_EQ((*update)->download_url, server.url("/pkg/deb"));

    std::vector<double> progress;
    const auto bytes = run(download_update(settings, **update, [&](double f) { progress.push_back(f); }));
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), package);
    // The body arrives as two pieces of 500 bytes with 1000 announced, hence 500/1000 and
    // 1000/1000.
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));

    // An update whose address was changed on the way is refused before any request.
    Update redirected = **update;
    // Host and port both differ from the server's. The expected text names the address as the
    // reason, so a mere connection failure would not pass.
    redirected.download_url = "http://127.0.0.2:1/pkg/deb";
    const auto refused = run(download_update(settings, redirected, {}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "update address http://127.0.0.2:1/pkg/deb is not on the release host; refused");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace halvoren::updater

// The framework updater commands as the page calls them through the router: check, download with
// its events, install per installation kind, and refusals that fetch, write and run nothing.
#include "shell/updater/updater_commands.hpp"

#include "../bridge/call_harness.hpp"
#include "framework/bridge/batch_codec.hpp"
#include "release_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace halvoren::updater {
namespace {

using framework::bridge::decode_batch;
using framework::bridge::OutboundKind;
using test::call;
using test::failure;
using test::Json;
using test::main_page_caller;
using test::PageLink;
using test::value;
using testing::Answer;
using testing::LocalHttpServer;
using testing::read_text;
using testing::SigningKey;

// with_events hands this number to a command, and events requires it on each message that comes
// back.
constexpr std::uint32_t kEventChannel = 7;

// Joins the release fixture's server, keys and settings to a command router and a page link. A
// typical test publishes a manifest, serves the package, gets a rid from check and passes that rid
// to the command under test, then looks at the answer, the events and the disk.
class UpdaterCommandsTest : public testing::ReleaseFixture {
protected:
    void SetUp() override {
        ReleaseFixture::SetUp();
        // A value inherited from the surrounding environment would change what the AppImage cases
        // see. TearDown clears it again, so a test that sets it does not affect the next one.
        unsetenv("APPIMAGE");
        // Lets each call through, so a failure comes from the updater commands and not from access
        // rules.
        router.set_access_check([](const test::Call&) { return std::expected<void, std::string>(); });
    }
    void TearDown() override {
        unsetenv("APPIMAGE");
        ReleaseFixture::TearDown();
    }

    void publish(const std::string& version, const std::string& signature, const std::string& notes = "Fixes") {
        // The platform key is the bare target without an installation kind, so deb, rpm and
        // AppImage installations all find this one entry. The signature is a parameter so that
        // tests can publish wrong ones.
        const nlohmann::json manifest{
            {"version", version},
            {"notes", notes},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{settings.target, {{"url", server.url("/pkg/halvoren")}, {"signature", signature}}}}}};
        server.answer("/desktop/latest-" + settings.target + ".json", testing::whole(manifest.dump()));
    }
    void serve_package(std::optional<std::size_t> length) {
        // The package goes out as 400 bytes, 400 bytes and the rest, so progress can be reported
        // more than once. A null length stands for a response that announces no size.
        server.answer("/pkg/halvoren",
                      Answer{"200 OK", {package.substr(0, 400), package.substr(400, 400), package.substr(800)}, length});
    }
    void offer_signed_release() {
        publish("1.2.0", ours->sign(package));
        serve_package(package.size());
    }

    // Commands are added after SetUp so they see the settings of the test.
    test::Answer run(const std::string& command, Json args = Json::object()) {
        // Registration waits for the first command and happens once per router. A test that
        // changes the installation kind midway must replace the router and clear commands_added,
        // or the flag would keep the commands off the new router.
        if (!commands_added) add_updater_commands(router, settings);
        commands_added = true;
        return call(router, "plugin:updater|" + command, std::move(args), main_page_caller(page));
    }
    // Runs check and returns the id that download and install need to find the update. An offer
    // without a rid would give 0, a value the first test rules out for real offers.
    std::uint32_t checked_rid() {
        const auto checked = run("check");
        EXPECT_TRUE(value(checked).is_object()) << failure(checked);
        return value(checked).value("rid", 0u);
    }
    static Json with_events(std::uint32_t rid) { return {{"rid", rid}, {"onEvent", {{"__channel__", kEventChannel}}}}; }

    std::vector<Json> events() {
        std::vector<Json> seen;
        // Takes the page's queued messages and parses each as JSON. A batch that cannot be decoded
        // is recorded as a test failure and gives an empty list.
        auto decoded = decode_batch(page->take_batch());
        EXPECT_TRUE(decoded) << decoded.error();
        if (!decoded) return seen;
        for (const auto& m : *decoded) {
            EXPECT_EQ(m.kind, OutboundKind::ChannelJson);
            EXPECT_EQ(m.channel, kEventChannel);
            seen.push_back(Json::parse(m.data.begin(), m.data.end()));
        }
        return seen;
    }

    bool package_requested() {
        for (const auto& r : server.requests())
            if (r.path == "/pkg/halvoren") return true;
        return false;
    }
    bool cache_empty() const {
        // A cache directory that was never created counts as empty, so tests need not care whether
        // a command made it.
        return !std::filesystem::exists(dir / "cache") || std::filesystem::is_empty(dir / "cache");
    }

    framework::bridge::CommandRouter router;
    bool commands_added = false;
    std::shared_ptr<PageLink> page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
};

TEST_F(UpdaterCommandsTest, CheckOffersOnlyANewerVersion) {
    struct Case {
        std::string version;
        bool offered;
    };
    // The running version is 1.1.14. An equal version is not newer, and 1.1.14-rc.1 ranks below
    // its own release, so neither is offered.
    for (const Case& c : {Case{"1.2.0", true}, Case{"1.1.15", true}, Case{"1.1.14", false}, Case{"1.0.9", false},
                          Case{"1.1.14-rc.1", false}}) {
        SCOPED_TRACE(c.version);
        publish(c.version, ours->sign(package), "Faster start");
        const auto checked = run("check");
        ASSERT_TRUE(checked) << failure(checked);
        const Json answer = value(checked);
        if (!c.offered) {
            // Having nothing to offer is a successful answer of null, not a failure.
            EXPECT_TRUE(answer.is_null()) << answer;
            continue;
        }
        EXPECT_EQ(answer["version"], c.version);
        EXPECT_EQ(answer["currentVersion"], "1.1.14");
        EXPECT_EQ(answer["body"], "Faster start");
        EXPECT_EQ(answer["date"], "2026-12-01T10:00:00Z");
        EXPECT_GT(answer["rid"].get<std::uint32_t>(), 0u);
    }
}

TEST_F(UpdaterCommandsTest, CheckFailsWithTheUpdatersTextWhenNoManifestCanBeRead) {
    // The request itself succeeds, but a numeric version makes the manifest unreadable. Only part
    // of the text is compared, leaving room for detail around it.
    server.answer("/desktop/latest-" + settings.target + ".json", testing::whole("{\"version\": 12}"));
    const auto checked = run("check");
    ASSERT_FALSE(checked);
    EXPECT_NE(failure(checked).find("could not read a release manifest"), std::string::npos) << failure(checked);
}

TEST_F(UpdaterCommandsTest, DownloadSendsStartedProgressPerChunkAndFinished) {
    struct Case {
        const char* name;
        std::optional<std::size_t> length;
        std::uint64_t announced;
    };
    // When the server gives no length, Started still carries contentLength, with the value 0.
    for (const Case& c : {Case{"known length", package.size(), 1000}, Case{"unknown length", std::nullopt, 0}}) {
        SCOPED_TRACE(c.name);
        publish("1.2.0", ours->sign(package));
        serve_package(c.length);
        const std::uint32_t rid = checked_rid();
        const auto downloaded = run("download", with_events(rid));
        ASSERT_TRUE(downloaded) << failure(downloaded);
        EXPECT_TRUE(value(downloaded).is_null());

        const std::vector<Json> seen = events();
        // Started, at least one Progress and Finished.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", c.announced}}}}));
        EXPECT_EQ(seen.back(), (Json{{"event", "Finished"}}));
        std::size_t total = 0;
        // Skips the first and last events. Only the sum of the chunk lengths is fixed, because the
        // network may split or join the pieces the server sends.
        for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
            EXPECT_EQ(seen[i]["event"], "Progress");
            total += seen[i]["data"]["chunkLength"].get<std::size_t>();
        }
        EXPECT_EQ(total, package.size());
        // Downloading alone writes nothing.
        EXPECT_TRUE(cache_empty());
    }
}

TEST_F(UpdaterCommandsTest, DownloadAndInstallHandsTheVerifiedPackageToThePackageManager) {
    struct Case {
        InstallKind kind;
        std::string args;
        std::string file;
    };
    // The expected arguments stand one per line, and the path of the cached package follows as the
    // last one.
    for (const Case& c : {Case{InstallKind::rpm, "rpm\n-U\n--nosignature\n", "update.rpm"},
                          Case{InstallKind::deb, "dpkg\n-i\n", "update.deb"}}) {
        SCOPED_TRACE(c.file);
        settings.install_kind = c.kind;
        // The kind changes between rounds, so the commands are registered afresh on a new router.
        commands_added = false;
        router = framework::bridge::CommandRouter();
        router.set_access_check([](const test::Call&) { return std::expected<void, std::string>(); });
        // Otherwise the arguments of the previous round could satisfy the comparison below.
        std::filesystem::remove(dir / "args");
        offer_signed_release();

        const auto installed = run("download_and_install", with_events(checked_rid()));
        ASSERT_TRUE(installed) << failure(installed);
        EXPECT_TRUE(value(installed).is_null());
        EXPECT_EQ(read_text(dir / "args"), c.args + (settings.cache_dir / c.file).string() + "\n");
        EXPECT_EQ(read_text(dir / "package"), package);
        // The package is in the cache only for the duration of the install; the bytes compared
        // above come from a separate file.
        EXPECT_FALSE(std::filesystem::exists(settings.cache_dir / c.file));
        EXPECT_EQ(events().back(), (Json{{"event", "Finished"}}));
    }
}

TEST_F(UpdaterCommandsTest, ARefusedPromptFailsWithItsTextAndLeavesNoPackage) {
    offer_signed_release();
    setenv("FAKE_PKEXEC_REFUSE", "Error executing command as another user: Request dismissed", 1);
    const auto installed = run("download_and_install", with_events(checked_rid()));
    ASSERT_FALSE(installed);
    EXPECT_EQ(failure(installed), "Error executing command as another user: Request dismissed");
    // The refusal comes after the package was handed over, so the cached file already existed and
    // has to be removed on this path too.
    EXPECT_TRUE(installer_ran());
    EXPECT_FALSE(std::filesystem::exists(settings.cache_dir / "update.rpm"));
}

TEST_F(UpdaterCommandsTest, InstallTakesThePackageOfAnEarlierDownloadOnce) {
    offer_signed_release();
    const std::uint32_t rid = checked_rid();
    // A rid from check alone is not enough: without a finished download there are no bytes to
    // install, and nothing is run.
    EXPECT_EQ(failure(run("install", {{"rid", rid}})), kNotDownloaded);
    EXPECT_FALSE(installer_ran());

    ASSERT_TRUE(run("download", with_events(rid)));
    const auto installed = run("install", {{"rid", rid}});
    ASSERT_TRUE(installed) << failure(installed);
    EXPECT_EQ(read_text(dir / "package"), package);
    // The successful install used up the downloaded package, so a repeat needs a new download.
    EXPECT_EQ(failure(run("install", {{"rid", rid}})), kNotDownloaded);

    // This rid was not handed out by check, and it gets a different text from a known update that
    // has no package.
    EXPECT_NE(failure(run("install", {{"rid", rid + 100}})).find("no update with rid"), std::string::npos);
}

TEST_F(UpdaterCommandsTest, ABadSignatureFailsAndNothingIsWrittenOrRun) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> signature;
    };
    // The cases are the right bytes signed with the wrong key, the right key over other bytes, and
    // text that is no signature at all.
    for (const Case& c : {Case{"another key", [](const std::string& p) { return theirs->sign(p); }},
                          Case{"another package", [](const std::string&) { return ours->sign("something else"); }},
                          Case{"not a signature", [](const std::string&) { return std::string("bm90IGEgc2lnbmF0dXJl"); }}}) {
        SCOPED_TRACE(c.name);
        publish("1.2.0", c.signature(package));
        serve_package(package.size());
        const std::uint32_t rid = checked_rid();
        // Both commands use the same rid, and a failed download must not leave bytes that install
        // would accept afterwards.
        for (const char* command : {"download", "download_and_install"}) {
            const auto answer = run(command, with_events(rid));
            EXPECT_FALSE(answer) << command;
        }
        EXPECT_EQ(failure(run("install", {{"rid", rid}})), kNotDownloaded);
        // Started and Progress may be sent while bytes arrive, before the signature can be judged;
        // Finished must not follow a failed check.
        for (const Json& e : events()) EXPECT_NE(e["event"], "Finished");
        EXPECT_FALSE(installer_ran());
        EXPECT_TRUE(cache_empty());
    }
}

TEST_F(UpdaterCommandsTest, ANonSuccessStatusFailsWithTheStatusText) {
    publish("1.2.0", ours->sign(package));
    // Replaces only the package answer; the manifest stays readable, so check succeeds and the
    // failure belongs to the download.
    server.answer("/pkg/halvoren", testing::whole("gone", "404 Not Found"));
    const auto answer = run("download_and_install", with_events(checked_rid()));
    EXPECT_EQ(failure(answer), "Download request failed with status: `404 Not Found`");
    EXPECT_FALSE(installer_ran());
    EXPECT_TRUE(cache_empty());
}

TEST_F(UpdaterCommandsTest, AnInstallationThatCannotTakeUpdatesFailsBeforeFetching) {
    struct Case {
        InstallKind kind;
        std::string expected;
    };
    // An AppImage installation needs the APPIMAGE variable to know which file to replace, and
    // SetUp has cleared it.
    for (const Case& c : {Case{InstallKind::unknown, "not installed from a package"},
                          Case{InstallKind::appimage, "APPIMAGE is not set"}}) {
        settings.install_kind = c.kind;
        commands_added = false;
        router = framework::bridge::CommandRouter();
        router.set_access_check([](const test::Call&) { return std::expected<void, std::string>(); });
        offer_signed_release();
        // The check inside checked_rid still succeeds for these kinds; only taking the update is
        // refused.
        const auto answer = run("download_and_install", with_events(checked_rid()));
        EXPECT_NE(failure(answer).find(c.expected), std::string::npos) << failure(answer);
    }
    // Asked once after the loop, since the server's request list covers both rounds.
    EXPECT_FALSE(package_requested());
    EXPECT_FALSE(installer_ran());
    EXPECT_TRUE(cache_empty());
}

TEST_F(UpdaterCommandsTest, AnAppImageIsReplacedByTheVerifiedOneAndStaysExecutable) {
    settings.install_kind = InstallKind::appimage;
    const auto program = dir / "apps" / "Halvoren.AppImage";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "old program";
    // Gives the old file its execute bit, which the replacement must have as well.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    setenv("APPIMAGE", program.c_str(), 1);
    offer_signed_release();

    const auto installed = run("download_and_install", with_events(checked_rid()));
    ASSERT_TRUE(installed) << failure(installed);
    EXPECT_EQ(read_text(program), package);
    EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);
    // Exactly one directory entry means that no temporary or backup file is left beside the
    // program.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterCommandsTest, BadArgumentsAreRefusedWithTheDecodersText) {
    offer_signed_release();
    // The error must name the argument that is absent: onEvent here, rid below.
    EXPECT_NE(failure(run("download", {{"rid", checked_rid()}})).find("onEvent"), std::string::npos);
    EXPECT_NE(failure(run("install", Json::object())).find("rid"), std::string::npos);
    EXPECT_FALSE(package_requested());
}

}  // namespace
}  // namespace halvoren::updater

#include "shell/updater/install_rpm_update.hpp"

#include "framework/runtime.hpp"
#include "release_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace halvoren::updater {
namespace {

using testing::Answer;
using testing::LocalHttpServer;
using testing::read_text;
using testing::SigningKey;

// The result has three meanings: true for an installed update, false for an installation that is
// not an rpm, and an error text for an update that failed or was not available.
struct Outcome {
    std::expected<bool, std::string> result;
    std::vector<double> progress;
};

class InstallRpmUpdateTest : public testing::ReleaseFixture {
protected:
    // Announces a release on the first endpoint, with its package in three chunks.
    void publish(const std::string& version, const std::string& signature, std::string url = "") {
        // The default address is on the same server as the manifest, as the updater refuses
        // packages from another host.
        if (url.empty()) url = server.url("/pkg/halvoren.rpm");
        const nlohmann::json manifest{
            {"version", version},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{settings.target + "-rpm", {{"url", url}, {"signature", signature}}}}}};
        // This path is the fixture's first endpoint with its target placeholder filled in.
        // Publishing again replaces the earlier manifest, which the looping tests rely on.
        server.answer("/desktop/latest-" + settings.target + ".json", testing::whole(manifest.dump()));
    }
    void serve_package(Answer answer) { server.answer("/pkg/halvoren.rpm", std::move(answer)); }
    static Answer in_three_chunks(const std::string& p) {
        // Cuts at 400 and 800, so the fixture's 1000-byte package becomes chunks of 400, 400 and
        // 200. The input needs at least 800 bytes, since substr throws when its start lies past
        // the end.
        return Answer{"200 OK", {p.substr(0, 400), p.substr(400, 400), p.substr(800)}, p.size()};
    }

    // Starts the coroutine on the runtime's executor and blocks in get() until it has finished,
    // which keeps the locals captured by the callback alive throughout. The mutex guards the
    // vector because the callback may run on a different thread from the test's.
    Outcome install() {
        Outcome outcome;
        std::mutex mutex;
        auto on_progress = [&](double fraction) {
            std::lock_guard lock(mutex);
            outcome.progress.push_back(fraction);
        };
        outcome.result =
            asio::co_spawn(framework::Runtime::instance().tasks(), install_rpm_update(settings, on_progress),
                           asio::use_future)
                .get();
        return outcome;
    }

    bool package_file_left() const { return std::filesystem::exists(dir / "cache" / "update.rpm"); }

};

// A newer, correctly signed release is on offer, so the false result can only come from the
// install kind. The empty request log shows that the kind is checked before any manifest is
// fetched.
TEST_F(InstallRpmUpdateTest, OtherInstallationsAnswerFalseAtOnce) {
    publish("1.2.0", ours->sign(package));
    serve_package(in_three_chunks(package));
    for (InstallKind kind : {InstallKind::deb, InstallKind::appimage, InstallKind::unknown}) {
        settings.install_kind = kind;
        const Outcome outcome = install();
        ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error();
        EXPECT_FALSE(*outcome.result);
        EXPECT_TRUE(outcome.progress.empty());
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(installer_ran());
}

TEST_F(InstallRpmUpdateTest, InstallsTheVerifiedPackageAndRemovesIt) {
    publish("1.2.0", ours->sign(package));
    serve_package(in_three_chunks(package));

    const Outcome outcome = install();
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error();
    EXPECT_TRUE(*outcome.result);
    // The fractions follow the three chunks: 400, 800 and 1000 of 1000 bytes.
    EXPECT_EQ(outcome.progress, (std::vector<double>{0.4, 0.8, 1.0}));

    const auto file = dir / "cache" / "update.rpm";
    EXPECT_EQ(read_text(dir / "args"), "rpm\n-U\n--nosignature\n" + file.string() + "\n");
    EXPECT_EQ(read_text(dir / "package"), package);
    EXPECT_FALSE(package_file_left());

    const auto requests = server.requests();
    // Two requests in all: once the first endpoint gives a usable manifest, the second is not
    // asked.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/desktop/latest-" + running_target() + ".json");
    EXPECT_EQ(requests[0].headers.at("accept"), "application/json");
    EXPECT_EQ(requests[1].path, "/pkg/halvoren.rpm");
    EXPECT_EQ(requests[1].headers.at("accept"), "application/octet-stream");
}

TEST_F(InstallRpmUpdateTest, FallsBackToTheNextEndpointInOrder) {
    // This manifest has url and signature at the top level instead of under platforms, and its
    // signature is of the legacy kind, so the test covers both of these forms as well as the
    // fallback.
    const nlohmann::json manifest{
        {"version", "1.1.15"}, {"url", server.url("/pkg/halvoren.rpm")}, {"signature", ours->sign(package, true)}};
    // Only the second endpoint gets an answer; the first returns the server's 404, which must not
    // end the update.
    server.answer("/desktop/latest.json", testing::whole(manifest.dump()));
    serve_package(testing::whole(package));

    const Outcome outcome = install();
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error();
    EXPECT_TRUE(*outcome.result);
    const auto requests = server.requests();
    // The failed manifest request, the fallback manifest and the package make three.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/desktop/latest-" + running_target() + ".json");
    EXPECT_EQ(requests[1].path, "/desktop/latest.json");
}

TEST_F(InstallRpmUpdateTest, RefusedPromptFailsWithItsStandardErrorAndRemovesThePackage) {
    // The installer's standard error becomes the error text, trailing newline included. A byte
    // that is not valid UTF-8, here 0xFF, is replaced by U+FFFD, whose UTF-8 form is EF BF BD.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Error executing command as another user: Request dismissed\n",
         "Error executing command as another user: Request dismissed\n"},
        {"rpm: bad \xff byte", "rpm: bad \xEF\xBF\xBD byte"},
    };
    publish("1.2.0", ours->sign(package));
    serve_package(in_three_chunks(package));
    for (const auto& [stderr_text, error] : cases) {
        SCOPED_TRACE(error);
        setenv("FAKE_PKEXEC_REFUSE", stderr_text.c_str(), 1);
        const Outcome outcome = install();
        ASSERT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.result.error(), error);
        EXPECT_EQ(read_text(dir / "package"), package);
        EXPECT_FALSE(package_file_left());
    }
}

TEST_F(InstallRpmUpdateTest, InstallerThatCannotStartFailsWithTheSystemsText) {
    publish("1.2.0", ours->sign(package));
    serve_package(in_three_chunks(package));
    // With the cache directory as the whole PATH, no pkexec can be found. The package has already
    // been written by the time the start fails, so its removal is checked here too. TearDown
    // restores the old PATH.
    setenv("PATH", (dir / "cache").c_str(), 1);
    const Outcome outcome = install();
    ASSERT_FALSE(outcome.result.has_value());
    EXPECT_NE(outcome.result.error().find("pkexec"), std::string::npos) << outcome.result.error();
    EXPECT_FALSE(package_file_left());
}

TEST_F(InstallRpmUpdateTest, NoNewerVersionIsNoUpdate) {
    serve_package(in_three_chunks(package));
    // None of these is newer than 1.1.14, while 1.1.15 does install in the fallback test. The list
    // covers a leading v, a build suffix, which does not make a version newer, and a pre-release,
    // which sorts below its release.
    for (const char* version : {"1.1.14", "v1.1.14", "1.1.14+rebuild", "1.1.14-rc.1", "1.1.13", "0.9.0"}) {
        SCOPED_TRACE(version);
        publish(version, ours->sign(package));
        const Outcome outcome = install();
        ASSERT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.result.error(), "no update to install");
        EXPECT_TRUE(outcome.progress.empty());
    }
    // Manifests are requested on each round, but the version check must stop the update before the
    // package is downloaded.
    for (const auto& request : server.requests()) EXPECT_NE(request.path, "/pkg/halvoren.rpm");
    EXPECT_FALSE(installer_ran());
}

TEST_F(InstallRpmUpdateTest, BadPackagesNeverReachTheDisk) {
    std::string tampered = package;
    // Changes the last byte only. The length stays 1000, so the size checks pass and the signature
    // has to catch it.
    tampered[999] = 'X';
    struct Case {
        const char* name;
        std::string signature;
        Answer answer;
        std::size_t max_package_bytes;
        std::string error;  // the failure starts with this
    };
    // Each case breaks one thing and leaves the rest valid, so the expected error points to one
    // check. The oversized case sets the limit to 999, one byte below the package's size.
    const std::vector<Case> cases{
        {"tampered package", ours->sign(package), in_three_chunks(tampered), 1 << 20,
         "the update's signature does not match its contents"},
        {"tampered package, legacy signature", ours->sign(package, true), in_three_chunks(tampered), 1 << 20,
         "the update's signature does not match its contents"},
        {"another key's signature", theirs->sign(package), in_three_chunks(package), 1 << 20,
         "the update is signed with another key"},
        {"malformed signature", "bm90IGEgc2lnbmF0dXJl", in_three_chunks(package), 1 << 20,
         "the update signature is not a minisign signature"},
        {"truncated download", ours->sign(package), Answer{"200 OK", {package.substr(0, 600)}, 1000}, 1 << 20,
         "download of " + server.url("/pkg/halvoren.rpm") + " failed: "},
        {"oversized download", ours->sign(package), in_three_chunks(package), 999,
         "the download of 1000 bytes exceeds the limit of 999 bytes"},
        {"missing package", ours->sign(package), testing::whole("", "404 Not Found"), 1 << 20,
         "Download request failed with status: `404 Not Found`"},
        {"server error", ours->sign(package), testing::whole("", "503 Service Unavailable"), 1 << 20,
         "Download request failed with status: `503 Service Unavailable`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.2.0", c.signature);
        serve_package(c.answer);
        // Set anew for each case, so the 999-byte limit does not carry over to the cases after it.
        settings.max_package_bytes = c.max_package_bytes;
        const Outcome outcome = install();
        ASSERT_FALSE(outcome.result.has_value());
        EXPECT_TRUE(outcome.result.error().starts_with(c.error)) << outcome.result.error();
        // The cache directory must not even be created before the package is verified. All cases
        // share dir, so a single early write would make the later ones fail as well.
        EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
        EXPECT_FALSE(installer_ran());
    }
}

TEST_F(InstallRpmUpdateTest, BadManifestsAndSettingsRunNothing) {
    // A second server on the same address but another port. Refusing its package means the port
    // counts as part of the release host.
    LocalHttpServer elsewhere;
    // A valid package is served here, so a wrongly followed address would show up in this server's
    // request log.
    elsewhere.answer("/pkg/halvoren.rpm", in_three_chunks(package));
    serve_package(in_three_chunks(package));
    // Expected errors name each endpoint's full address with its own reason, joined by "; " in the
    // order tried. The second endpoint has no answer in this test, hence the 404 that ends the
    // manifest errors.
    const std::string first = server.url("/desktop/latest-" + running_target() + ".json");
    const std::string second = server.url("/desktop/latest.json");

    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
    };
    // Order matters, as the cases share the settings and the server's answers. The first three
    // replace the manifest; the last two change settings.
    const std::vector<Case> cases{
        {"malformed manifest",
         [&] { server.answer("/desktop/latest-" + settings.target + ".json", testing::whole("{\"version\": ")); },
         "could not read a release manifest: " + first + ": release manifest is not valid JSON; " + second +
             ": Download request failed with status: `404 Not Found`"},
        {"package on another host", [&] { publish("1.2.0", ours->sign(package), elsewhere.url("/pkg/halvoren.rpm")); },
         "could not read a release manifest: " + first + ": release manifest points to " +
             elsewhere.url("/pkg/halvoren.rpm") + ", which is not on the release host; refused; " + second +
             ": Download request failed with status: `404 Not Found`"},
        {"package for another platform",
         [&] {
             // The manifest is well formed but lists only a foreign platform, so the failure comes
             // from the lookup and not from parsing.
             server.answer("/desktop/latest-" + settings.target + ".json",
                           testing::whole(nlohmann::json{{"version", "1.2.0"},
                                                         {"platforms",
                                                          {{"plan9-mips", {{"url", server.url("/p")},
                                                                           {"signature", "c2ln"}}}}}}
                                              .dump()));
         },
         "could not read a release manifest: " + first + ": release manifest offers no package for " +
             running_target() + "; " + second + ": Download request failed with status: `404 Not Found`"},
        {"no public key",
         [&] {
             publish("1.2.0", ours->sign(package));
             settings.public_key.clear();
         },
         "updates are refused: no update-signing public key is configured"},
        {"no cache directory",
         [&] {
             // The case before cleared the key, so it is put back; otherwise the missing key would
             // be reported first. That case's valid manifest is still being served.
             settings.public_key = ours->public_key();
             settings.cache_dir.clear();
         },
         "the cache directory is unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const Outcome outcome = install();
        ASSERT_FALSE(outcome.result.has_value());
        EXPECT_EQ(outcome.result.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
        EXPECT_FALSE(installer_ran());
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

// A real package through the real rpm: pkexec's stand-in runs rpm against a private database, and
// the package installs its one file under the test's directory.
TEST_F(InstallRpmUpdateTest, InstallsARealSignedRpmIntoTheRpmDatabase) {
    const auto installed_file = dir / "root" / "halvoren-release";
    const auto top = dir / "rpmbuild";
    std::filesystem::create_directories(top / "SPECS");
    // The spec installs under the absolute path of the test's directory, so the real rpm writes
    // its one file there.
    std::ofstream(top / "SPECS" / "halvoren.spec") << "Name: halvoren-desktop\nVersion: 1.2.0\nRelease: 1\n"
        "Summary: newer release\nLicense: Proprietary\nBuildArch: noarch\n"
        "%description\nnewer release\n"
        "%install\nmkdir -p %{buildroot}" << installed_file.parent_path().string() << "\n"
        "echo 1.2.0 > %{buildroot}" << installed_file.string() << "\n"
        "%files\n" << installed_file.string() << "\n";
    // Setting _topdir keeps the build tree inside the test's directory, and an empty
    // __os_install_post skips rpmbuild's post-processing of installed files.
    const std::string build = "rpmbuild -bb --quiet --define '_topdir " + top.string() +
                              "' --define '__os_install_post %{nil}' " + (top / "SPECS" / "halvoren.spec").string() +
                              " >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    const auto rpm_file = top / "RPMS" / "noarch" / "halvoren-desktop-1.2.0-1.noarch.rpm";
    const std::string real_package = read_text(rpm_file);
    ASSERT_FALSE(real_package.empty());

    const auto db = dir / "rpmdb";
    std::filesystem::create_directories(db);
    // Overwrites the script SetUp made, which keeps its executable permission. It drops the
    // leading rpm argument and passes the rest on with --dbpath added, so neither root rights nor
    // the system's database are needed. It writes no args file, so installer_ran() would stay
    // false here.
    std::ofstream(dir / "bin" / "pkexec") << "#!/bin/sh\n[ \"$1\" = rpm ] || exit 127\nshift\n"
                                             "exec rpm --dbpath \"" << db.string() << "\" \"$@\"\n";
    publish("1.2.0", ours->sign(real_package));
    serve_package(testing::whole(real_package));

    const Outcome outcome = install();
    ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error();
    EXPECT_TRUE(*outcome.result);
    EXPECT_EQ(read_text(installed_file), "1.2.0\n");
    // Asks the private database directly, to show that the package was registered and not just
    // unpacked.
    const std::string query = "rpm --dbpath '" + db.string() + "' -q halvoren-desktop > '" + (dir / "query").string() + "'";
    ASSERT_EQ(std::system(query.c_str()), 0);
    EXPECT_EQ(read_text(dir / "query"), "halvoren-desktop-1.2.0-1.noarch\n");
    EXPECT_FALSE(package_file_left());
}

}  // namespace
}  // namespace halvoren::updater

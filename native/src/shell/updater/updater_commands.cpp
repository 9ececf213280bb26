/*
 * Answers the web client's four updater commands. They share one State: check stores the update it
 * found under a new rid, download looks the rid up, fetches the package and stores it there, and
 * install takes it out again and installs it. download_and_install does the last two steps in one
 * call without storing the package. Network and installation work goes through run_blocking, while
 * the table of offers has its own lock.
 */
#include "shell/updater/updater_commands.hpp"

#include "framework/bridge/answer_from_task.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/runtime.hpp"
#include "shell/updater/install_rpm_update.hpp"
#include "shell/updater/package_installer.hpp"
#include "shell/updater/updater.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

namespace halvoren::updater {

namespace {
using framework::bridge::Answer;
using framework::bridge::ArgReader;
using framework::bridge::Call;
using framework::bridge::Channel;
using framework::bridge::Payload;
using Json = nlohmann::json;
using Package = std::vector<uint8_t>;

// Updates answered by check, by rid; a downloaded package waits here for install.
class OfferedUpdates {
public:
    // Numbers start at 1 and are not reused. Two checks that find the same release add two
    // entries, with rids 1 and 2, each with a package slot of its own.
    std::uint32_t add(Update update) {
        std::lock_guard lock(mutex_);
        const std::uint32_t rid = next_rid_++;
        offered_.emplace(rid, Offered{std::move(update), std::nullopt});
        return rid;
    }

    // Returns a copy, so the caller can work with it through a long download without holding the
    // lock.
    std::expected<Update, std::string> update(std::uint32_t rid) const {
        std::lock_guard lock(mutex_);
        auto it = offered_.find(rid);
        if (it == offered_.end()) return std::unexpected(unknown(rid));
        return it->second.update;
    }

    // A second download for the same rid replaces the package kept before. An unknown rid drops
    // the package silently.
    void keep_package(std::uint32_t rid, Package package) {
        std::lock_guard lock(mutex_);
        if (auto it = offered_.find(rid); it != offered_.end()) it->second.package = std::move(package);
    }

    // The package leaves the table: it is installed once, and memory is not held after a failure.
    std::expected<Package, std::string> take_package(std::uint32_t rid) {
        std::lock_guard lock(mutex_);
        auto it = offered_.find(rid);
        if (it == offered_.end()) return std::unexpected(unknown(rid));
        if (!it->second.package) return std::unexpected(std::string(kNotDownloaded));
        Package package = std::move(*it->second.package);
        // Moving out of the optional leaves it engaged with a moved-from vector. Without the reset
        // a second install would pass the test above and go on with that leftover instead of
        // failing with kNotDownloaded. The entry itself stays, so the same rid can be downloaded
        // again.
        it->second.package.reset();
        return package;
    }

private:
    struct Offered {
        Update update;
        std::optional<Package> package;
    };
    static std::string unknown(std::uint32_t rid) {
        return "no update with rid " + std::to_string(rid) + " was offered; check for updates first";
    }

    // Guards both the counter and the table. It is mutable so that the const update can lock it.
    mutable std::mutex mutex_;
    std::uint32_t next_rid_ = 1;
    std::map<std::uint32_t, Offered> offered_;
};

// One instance serves all four commands. The settings are only read once the commands are
// registered, so they need no lock; offered locks itself.
struct State {
    UpdaterSettings settings;
    OfferedUpdates offered;
};

Json event(const char* name, Json data) {
    Json message{{"event", name}};
    // Null data leaves the key out, which is how Finished is sent with nothing but its name.
    if (!data.is_null()) message["data"] = std::move(data);
    return message;
}

// Whether this installation can take an update at all; checked before anything is fetched.
std::expected<void, std::string> can_install(const UpdaterSettings& settings) {
    switch (settings.install_kind) {
    case InstallKind::rpm:
    case InstallKind::deb:
        // The package manager reads the package from a file, and that file is written into this
        // directory.
        if (settings.cache_dir.empty()) return std::unexpected(std::string("the cache directory is unknown"));
        return {};
    case InstallKind::appimage: {
        const char* file = std::getenv("APPIMAGE");
        // A variable that is set but empty counts as missing.
        if (!file || !*file)
            return std::unexpected(std::string("the AppImage file of this program is unknown (APPIMAGE is not set)"));
        return {};
    }
    case InstallKind::unknown: break;
    }
    return std::unexpected(
        std::string("this copy of Halvoren was not installed from a package, so it cannot install updates"));
}

// The package file exists only while the package manager runs.
std::expected<void, std::string> through_package_manager(
    const std::filesystem::path& file, const Package& package,
    std::expected<void, std::string> (*install)(const std::filesystem::path&)) {
    auto written = write_package(file, package);
    // The package manager runs only after a complete write; otherwise the write error becomes the
    // result.
    const std::expected<void, std::string> installed = written ? install(file) : written;
    std::error_code ignored;
    // Runs after a failure too, so a partly written file does not stay behind. Its own error is
    // dropped, since it must not replace the outcome of the installation.
    std::filesystem::remove(file, ignored);
    return installed;
}

// Blocking.
std::expected<void, std::string> install_package(const UpdaterSettings& settings, const Package& package) {
    // The install command reaches this point without an earlier check. The test also guards the
    // switch below: it ensures that cache_dir is not empty and that APPIMAGE is set, as a path
    // must not be built from a null pointer.
    if (auto possible = can_install(settings); !possible) return possible;
    switch (settings.install_kind) {
    case InstallKind::rpm: return through_package_manager(settings.cache_dir / kPackageFileName, package, run_rpm_upgrade);
    case InstallKind::deb: return through_package_manager(settings.cache_dir / "update.deb", package, run_deb_install);
    case InstallKind::appimage: return replace_program_file(std::getenv("APPIMAGE"), package);
    case InstallKind::unknown: break;
    }
    return std::unexpected(std::string("unreachable"));
}

// The verified package, with Started, one Progress per chunk and Finished on events.
asio::awaitable<std::expected<Package, std::string>> fetch(const UpdaterSettings& settings, const Update& update,
                                                         const Channel& events) {
    // Everything is captured by reference, so the caller must keep settings, update and events
    // alive until the task ends. download does so by holding them in its own frame or in State.
    auto download = [&]() -> std::expected<Package, std::string> {
        auto updater = Updater::create(settings);
        if (!updater) return std::unexpected(updater.error());
        bool started = false;
        // A page that went away only loses its progress; the download goes on.
        auto on_chunk = [&](std::size_t chunk_length, std::uint64_t content_length) {
            // Started waits for the first chunk because the announced length arrives with it. A
            // package of 1000 bytes in chunks of 600 and 400 gives Started with 1000, Progress
            // with 600, Progress with 400, then Finished.
            if (!started) (void)events.send(event("Started", {{"contentLength", content_length}}));
            started = true;
            (void)events.send(event("Progress", {{"chunkLength", chunk_length}}));
        };
        auto package = updater->download(update, {}, on_chunk);
        // A failed transfer or signature sends no Finished, even after Progress events; the page
        // learns of it from the command's error.
        if (!package) return package;
        // When no chunk was reported, Started is made up for here, so the page still sees it
        // before Finished.
        if (!started) (void)events.send(event("Started", {{"contentLength", 0}}));
        (void)events.send(event("Finished", nullptr));
        return package;
    };
    co_return co_await framework::Runtime::instance().run_blocking(download);
}

asio::awaitable<Answer> check(State& state) {
    const UpdaterSettings& settings = state.settings;
    auto found = [&settings]() -> std::expected<std::optional<Update>, std::string> {
        auto updater = Updater::create(settings);
        if (!updater) return std::unexpected(updater.error());
        return updater->check();
    };
    auto update = co_await framework::Runtime::instance().run_blocking(found);
    if (!update) co_return std::unexpected(update.error());
    // Having no newer version is a normal answer, and it adds nothing to the table.
    if (!*update) co_return Payload{Json(nullptr)};
    const Update& offered = **update;
    // A manifest without a publication date leaves pub_date empty, which the page receives as null
    // rather than as an empty text.
    Json answer{{"version", offered.version},
                {"currentVersion", offered.current_version},
                {"body", offered.notes},
                {"date", offered.pub_date.empty() ? Json(nullptr) : Json(offered.pub_date)}};
    answer["rid"] = state.offered.add(offered);
    co_return Payload{std::move(answer)};
}

// Serves both download commands; and_install decides whether the package is kept for a later call
// or installed at once. The arguments and the rid are checked before anything is fetched, so a bad
// call costs no transfer.
asio::awaitable<Answer> download(State& state, const Call& call, bool and_install) {
    ArgReader args(call);
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid) co_return std::unexpected(rid.error());
    auto events = args.required<Channel>("onEvent");
    if (!events) co_return std::unexpected(events.error());
    auto update = state.offered.update(*rid);
    if (!update) co_return std::unexpected(update.error());
    if (and_install) {
        // Refuses before the transfer when the result could not be installed. A plain download
        // skips this test, and the refusal then comes from install.
        if (auto possible = can_install(state.settings); !possible) co_return std::unexpected(possible.error());
    }

    auto package = co_await fetch(state.settings, *update, *events);
    if (!package) co_return std::unexpected(package.error());
    if (!and_install) {
        state.offered.keep_package(*rid, std::move(*package));
        co_return Payload{Json(nullptr)};
    }
    // The package goes to the installer straight from this frame and never enters the table, so a
    // later install with the same rid finds only what an earlier plain download left there.
    auto install = [&state, &package] { return install_package(state.settings, *package); };
    auto installed = co_await framework::Runtime::instance().run_blocking(install);
    if (!installed) co_return std::unexpected(installed.error());
    co_return Payload{Json(nullptr)};
}

asio::awaitable<Answer> install(State& state, const Call& call) {
    ArgReader args(call);
    auto rid = args.required<std::uint32_t>("rid");
    if (!rid) co_return std::unexpected(rid.error());
    // The package is taken before the installation starts. Of two overlapping calls with one rid
    // only the first gets it, and after a failed installation the page must download again.
    auto package = state.offered.take_package(*rid);
    if (!package) co_return std::unexpected(package.error());
    auto run = [&state, &package] { return install_package(state.settings, *package); };
    auto installed = co_await framework::Runtime::instance().run_blocking(run);
    if (!installed) co_return std::unexpected(installed.error());
    co_return Payload{Json(nullptr)};
}

}  // namespace

void add_updater_commands(framework::bridge::CommandRouter& router, UpdaterSettings settings) {
    // The coroutines take State by reference, so each handler, and each function it passes on,
    // holds a shared_ptr to it. The offers thus last as long as the registered commands, not just
    // for one call.
    auto state = std::make_shared<State>();
    state->settings = std::move(settings);
    router.add("plugin:updater|check", [state](Call call) {
        framework::bridge::answer_from_task(std::move(call), [state](Call&) { return check(*state); });
    });
    router.add("plugin:updater|download", [state](Call call) {
        framework::bridge::answer_from_task(std::move(call), [state](Call& c) { return download(*state, c, false); });
    });
    router.add("plugin:updater|download_and_install", [state](Call call) {
        framework::bridge::answer_from_task(std::move(call), [state](Call& c) { return download(*state, c, true); });
    });
    router.add("plugin:updater|install", [state](Call call) {
        framework::bridge::answer_from_task(std::move(call), [state](Call& c) { return install(*state, c); });
    });
}

void register_updater_commands(framework::Application&, framework::bridge::CommandRouter& router,
                               std::shared_ptr<framework::bridge::EventHub>) {
    add_updater_commands(router, updater_settings_from_build());
}

}  // namespace halvoren::updater

/*
 * Runs the update in two blocking steps on the runtime's pool: fetch the verified package, then
 * write it to the cache directory and run rpm on it. The coroutine awaits each step in turn and
 * stops at the first error. The package bytes stay in memory between the steps, and the file
 * exists only around the rpm call.
 */
#include "shell/updater/install_rpm_update.hpp"

#include "framework/runtime.hpp"
#include "shell/updater/package_installer.hpp"
#include "shell/updater/updater.hpp"

#include <system_error>

namespace halvoren::updater {

namespace {
// Check, download and verify: the bytes returned have passed the signature check.
std::expected<std::vector<uint8_t>, std::string> fetch_verified_package(const UpdaterSettings& settings,
                                                                        const OnProgress& on_progress) {
    auto updater = Updater::create(settings);
    if (!updater) return std::unexpected(updater.error());
    auto update = updater->check();
    if (!update) return std::unexpected(update.error());
    // Two levels are checked: the outer value reports a failed check, the inner one is empty when
    // there is nothing newer.
    if (!*update) return std::unexpected(std::string(kNoUpdate));
    return updater->download(**update, on_progress);
}

std::expected<void, std::string> write_and_install(const std::filesystem::path& cache_dir,
                                                   const std::vector<uint8_t>& package) {
    if (cache_dir.empty()) return std::unexpected(std::string("the cache directory is unknown"));
    const auto file = cache_dir / kPackageFileName;
    auto written = write_package(file, package);
    // If writing fails, rpm is not started and the write error becomes the result.
    const std::expected<void, std::string> installed = written ? run_rpm_upgrade(file) : written;
    // The package is needed only while rpm runs, whatever came of it.
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing or replacing the install
    // result.
    std::filesystem::remove(file, ignored);
    return installed;
}
}  // namespace

asio::awaitable<std::expected<bool, std::string>> install_rpm_update(UpdaterSettings settings, OnProgress on_progress) {
    if (settings.install_kind != InstallKind::rpm) co_return false;

    auto& runtime = framework::Runtime::instance();
    // The lambda refers to this coroutine's parameters, which stay alive while it is suspended. It
    // is a named variable because a capturing temporary inside the co_await expression could be
    // destroyed twice.
    auto fetch = [&settings, &on_progress] { return fetch_verified_package(settings, on_progress); };
    auto package = co_await runtime.run_blocking(fetch);
    if (!package) co_return std::unexpected(std::move(package.error()));

    auto install = [&settings, &package] { return write_and_install(settings.cache_dir, *package); };
    auto installed = co_await runtime.run_blocking(install);
    if (!installed) co_return std::unexpected(std::move(installed.error()));
    co_return true;
}

}  // namespace halvoren::updater

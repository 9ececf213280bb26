/*
 * Wraps the blocking check and download of Updater as coroutines by handing them to the runtime's
 * run_blocking. Each call builds its own Updater from the settings, so a faulty configuration
 * comes back as the task's error and no updater is shared between calls.
 */
#include "shell/updater/update_tasks.hpp"

#include "framework/runtime.hpp"

namespace halvoren::updater {

asio::awaitable<std::expected<std::optional<Update>, std::string>> check_for_update(UpdaterSettings settings) {
    auto check = [&settings]() -> std::expected<std::optional<Update>, std::string> {
        auto updater = Updater::create(settings);
        if (!updater) return std::unexpected(updater.error());
        return updater->check();
    };
    co_return co_await framework::Runtime::instance().run_blocking(check);
}

asio::awaitable<std::expected<std::vector<uint8_t>, std::string>> download_update(UpdaterSettings settings,
                                                                                  Update update,
                                                                                  OnProgress on_progress) {
    // Capturing by reference works because the parameters are taken by value and live in the
    // coroutine frame until the awaited job has ended.
    auto download = [&]() -> std::expected<std::vector<uint8_t>, std::string> {
        auto updater = Updater::create(settings);
        if (!updater) return std::unexpected(updater.error());
        return updater->download(update, on_progress);
    };
    co_return co_await framework::Runtime::instance().run_blocking(download);
}

}  // namespace halvoren::updater

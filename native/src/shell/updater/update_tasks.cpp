#include "shell/updater/update_tasks.hpp"

#include "shell/updater/blocking_pool.hpp"

namespace halvoren::updater {

// Plain functions handing one call to the pool: no coroutine frame is needed.
asio::awaitable<std::expected<std::optional<Update>, std::string>> check_for_update(UpdaterSettings settings) {
    return on_blocking_pool(
        [settings = std::move(settings)]() -> std::expected<std::optional<Update>, std::string> {
            auto updater = Updater::create(settings);
            if (!updater) return std::unexpected(updater.error());
            return updater->check();
        });
}

asio::awaitable<std::expected<std::vector<uint8_t>, std::string>> download_update(UpdaterSettings settings,
                                                                                  Update update,
                                                                                  OnProgress on_progress) {
    return on_blocking_pool([settings = std::move(settings), update = std::move(update),
                             on_progress = std::move(on_progress)]() -> std::expected<std::vector<uint8_t>, std::string> {
        auto updater = Updater::create(settings);
        if (!updater) return std::unexpected(updater.error());
        return updater->download(update, on_progress);
    });
}

}  // namespace halvoren::updater

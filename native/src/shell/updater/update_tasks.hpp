#pragma once
// The updater's blocking steps as tasks of the runtime, for the framework's
// updater commands (check; download and install with progress).
#include "shell/updater/updater.hpp"

#include <asio.hpp>

namespace halvoren::updater {

// The update on offer, or none when the release manifest names no newer version.
asio::awaitable<std::expected<std::optional<Update>, std::string>> check_for_update(UpdaterSettings settings);

// The package of update, verified against the configured key; nothing is written.
asio::awaitable<std::expected<std::vector<uint8_t>, std::string>> download_update(UpdaterSettings settings,
                                                                                  Update update,
                                                                                  OnProgress on_progress);

}  // namespace halvoren::updater

#pragma once
// Installs the newest release through the system's package manager when this
// copy of the program came from an RPM package.
#include "shell/updater/http_download.hpp"
#include "shell/updater/updater_settings.hpp"

#include <asio.hpp>

#include <expected>
#include <string>

namespace halvoren::updater {

inline constexpr const char* kNoUpdate = "no update to install";
inline constexpr const char* kPackageFileName = "update.rpm";

// true: installed (the program should restart); false at once, with no check and
// no progress, when the installation kind is not RPM. Fails with "no update to
// install", the updater's, the file system's or the installer's error text.
// on_progress gets the fraction downloaded, from the thread that downloads.
asio::awaitable<std::expected<bool, std::string>> install_rpm_update(UpdaterSettings settings, OnProgress on_progress);

}  // namespace halvoren::updater

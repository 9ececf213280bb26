#pragma once
// The framework updater commands of the web client: check for a release, download it with progress
// events, install it.
//
//   plugin:updater|check {}
//     → null when no newer version is offered, else
//       {"rid": number, "version": "1.2.0", "currentVersion": "1.1.14",
//        "body": release notes, "date": publication date or null}
//     "rid" names the offered update in the calls below.
//   plugin:updater|download {"rid", "onEvent": channel} → null
//     The package is fetched and its signature verified; it is kept in memory for install.
//   plugin:updater|install {"rid"} → null; fails when the update was not downloaded.
//   plugin:updater|download_and_install {"rid", "onEvent": channel} → null
//
//   Events on onEvent, in this order:
//     {"event": "Started", "data": {"contentLength": announced length, 0 when unknown}}
//     {"event": "Progress", "data": {"chunkLength": bytes in this chunk}}   (one per chunk)
//     {"event": "Finished"}   (download complete and verified)
//
// Installing follows how this copy was installed: an RPM or Debian package through the system's
// package manager (pkexec, as install_rpm_update does), an AppImage by replacing its file. Other
// installations fail with a text; nothing is written.
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/event_hub.hpp"
#include "shell/updater/updater_settings.hpp"

#include <memory>

namespace halvoren::framework {
class Application;
}

namespace halvoren::updater {

inline constexpr const char* kNotDownloaded = "the update has not been downloaded";

// Adds the four commands to router, with settings read on every call.
void add_updater_commands(framework::bridge::CommandRouter& router, UpdaterSettings settings);

// With the settings stamped in by the build.
void register_updater_commands(framework::Application& app, framework::bridge::CommandRouter& router,
                               std::shared_ptr<framework::bridge::EventHub> events);

}  // namespace halvoren::updater

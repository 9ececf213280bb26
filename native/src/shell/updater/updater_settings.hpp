#pragma once
// What the updater is told by the build: where releases are announced, whose
// signature they must carry, and how this copy of the program was installed.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::updater {

enum class InstallKind { deb, rpm, appimage, unknown };

// "deb", "rpm", "appimage"; anything else is unknown.
InstallKind parse_install_kind(std::string_view text);

// The name that replaces {{target}} in an endpoint, e.g. "linux-x86_64".
std::string running_target();

struct UpdaterSettings {
    // Release-manifest addresses, tried in order; "{{target}}" is replaced by `target`.
    // Packages are fetched only from the scheme, host and port of these addresses.
    std::vector<std::string> endpoints;
    // Base64 text of the minisign public key file; empty refuses every update.
    std::string public_key;
    InstallKind install_kind = InstallKind::unknown;
    std::string current_version = "1.1.14";
    std::string target = running_target();
    // The application's per-user cache directory; empty when it is unknown.
    std::filesystem::path cache_dir;
    std::size_t max_manifest_bytes = 1 << 20;
    std::size_t max_package_bytes = std::size_t{512} << 20;
};

// The per-user cache directory named by the application identifier.
std::expected<std::filesystem::path, std::string> application_cache_dir(std::string_view app_id);

// The settings stamped in by the build.
UpdaterSettings updater_settings_from_build();

}  // namespace halvoren::updater

#pragma once
// Finds, fetches and verifies updates. Used by install_rpm_update and by the
// framework's updater commands (check; download and install).
#include "shell/updater/http_download.hpp"
#include "shell/updater/minisign.hpp"
#include "shell/updater/updater_settings.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace halvoren::updater {

struct Update {
    std::string version;
    std::string current_version;
    std::string notes;
    std::string pub_date;
    std::string download_url;
    Headers headers;  // sent with the download; none are configured today
    std::string signature;
};

class Updater {
public:
    // Fails when the settings cannot work: no public key, a malformed one, no endpoints.
    static std::expected<Updater, std::string> create(UpdaterSettings settings);

    // Blocking. The release manifest from the endpoints in order (the first that
    // answers with a valid manifest wins); an update only when its version is newer
    // than the running one.
    std::expected<std::optional<Update>, std::string> check() const;

    // Blocking. The package bytes, returned only once their signature verified
    // against the configured key; nothing is written anywhere.
    std::expected<std::vector<uint8_t>, std::string> download(const Update& update, const OnProgress& on_progress,
                                                              const OnChunk& on_chunk = {}) const;

    const UpdaterSettings& settings() const { return settings_; }

private:
    Updater(UpdaterSettings settings, MinisignPublicKey key) : settings_(std::move(settings)), key_(key) {}
    std::expected<std::optional<Update>, std::string> check_manifest(std::string_view json) const;

    UpdaterSettings settings_;
    MinisignPublicKey key_;
};

// The name under which a manifest offers the package for this installation kind.
std::string bundle_name(InstallKind kind);

// True when url has the scheme, host and port of one of the endpoints.
bool on_release_host(const std::string& url, const std::vector<std::string>& endpoints);

}  // namespace halvoren::updater

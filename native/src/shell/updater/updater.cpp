/*
 * Asks the configured endpoints for a release manifest, decides whether it offers something newer,
 * and downloads the package it names. create validates the settings once, and the other methods
 * build on that. An Update from check carries the address and signature that download needs. The
 * address must share its origin with an endpoint at both steps, and the bytes are handed out only
 * after their signature has verified.
 */
#include "shell/updater/updater.hpp"

#include "shell/updater/release_manifest.hpp"

#include <curl/curl.h>

#include <memory>

namespace halvoren::updater {

namespace {
// The search resumes behind the inserted text, so a target that itself contained the placeholder
// would not be expanded again and the loop ends.
std::string with_target(std::string endpoint, const std::string& target) {
    constexpr std::string_view placeholder = "{{target}}";
    for (auto at = endpoint.find(placeholder); at != std::string::npos;
         at = endpoint.find(placeholder, at + target.size()))
        endpoint.replace(at, placeholder.size(), target);
    return endpoint;
}

struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// Gives nothing for a URL that curl cannot parse, that lacks a host, or whose scheme is neither
// http nor https.
std::optional<Origin> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK) return std::nullopt;
        // curl_url_get hands over an allocated string, so it is copied and then released with
        // curl_free.
        std::string text(value);
        curl_free(value);
        return text;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    // The default port is filled in when the URL names none, so an https URL without a port equals
    // the same one with port 443.
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port || (*scheme != "https" && *scheme != "http")) return std::nullopt;
    return Origin{*scheme, *host, *port};
}
}  // namespace

// An unknown kind still gets a name, so the lookup in the manifest can fall back to the entry for
// the bare target.
std::string bundle_name(InstallKind kind) {
    switch (kind) {
    case InstallKind::deb: return "deb";
    case InstallKind::rpm: return "rpm";
    case InstallKind::appimage: return "appimage";
    case InstallKind::unknown: break;
    }
    return "unknown";
}

// The path takes no part in the comparison, so a placeholder there can be filled with a fixed
// word. An endpoint that cannot be parsed has no origin and matches nothing, because the origin of
// url is known to exist at that point.
bool on_release_host(const std::string& url, const std::vector<std::string>& endpoints) {
    const auto origin = origin_of(url);
    if (!origin) return false;
    for (const auto& endpoint : endpoints)
        if (origin_of(with_target(endpoint, "target")) == origin) return true;
    return false;
}

std::expected<Updater, std::string> Updater::create(UpdaterSettings settings) {
    auto key = MinisignPublicKey::from_base64_file(settings.public_key);
    if (!key) return std::unexpected(key.error());
    if (settings.endpoints.empty()) return std::unexpected(std::string("no release endpoints are configured"));
    if (!SemanticVersion::parse(settings.current_version))
        return std::unexpected("the running version \"" + settings.current_version + "\" is not a semantic version");
    return Updater(std::move(settings), *key);
}

// A failed request and an unusable manifest both lead on to the next endpoint, and their texts are
// collected for the final error. A valid manifest without a newer version is a success with an
// empty value and ends the loop, so later endpoints are not asked.
std::expected<std::optional<Update>, std::string> Updater::check() const {
    std::string failures;
    for (const auto& endpoint : settings_.endpoints) {
        const std::string url = with_target(endpoint, settings_.target);
        auto body = http_get({url, {}, "application/json", settings_.max_manifest_bytes, {}});
        if (body) {
            auto update = check_manifest(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
            if (update) return update;
            body = std::unexpected(update.error());
        }
        failures += (failures.empty() ? "" : "; ") + url + ": " + body.error();
    }
    return std::unexpected("could not read a release manifest: " + failures);
}

std::expected<std::optional<Update>, std::string> Updater::check_manifest(std::string_view json) const {
    auto manifest = ReleaseManifest::parse(json);
    if (!manifest) return std::unexpected(manifest.error());
    // create has already parsed this same text successfully, which is why the result is
    // dereferenced below without a test.
    const auto running = SemanticVersion::parse(settings_.current_version);
    // An equal or older version ends here, before the package is looked up, so such a manifest
    // need not offer one for this target.
    if (!(manifest->version > *running)) return std::optional<Update>();

    const ReleasePackage* package = manifest->package_for(settings_.target, bundle_name(settings_.install_kind));
    if (!package) return std::unexpected("release manifest offers no package for " + settings_.target);
    if (!on_release_host(package->url, settings_.endpoints))
        return std::unexpected("release manifest points to " + package->url +
                               ", which is not on the release host; refused");
    return std::optional<Update>(Update{manifest->version_text, settings_.current_version, manifest->notes,
                                        manifest->pub_date, package->url, {}, package->signature});
}

std::expected<std::vector<uint8_t>, std::string> Updater::download(const Update& update,
                                                                   const OnProgress& on_progress,
                                                                   const OnChunk& on_chunk) const {
    // The address is tested again because update comes from the caller and need not be a result of
    // check.
    if (!on_release_host(update.download_url, settings_.endpoints))
        return std::unexpected("update address " + update.download_url + " is not on the release host; refused");
    auto body = http_get({update.download_url, update.headers, "application/octet-stream",
                          settings_.max_package_bytes, on_progress, on_chunk});
    if (!body) return std::unexpected(body.error());
    // The signature covers the whole body, so it can be checked only after the last byte. By then
    // the progress callbacks have run, and their calls do not mean that the package is good.
    if (auto verified = verify_minisign(*body, update.signature, key_); !verified)
        return std::unexpected(verified.error());
    return body;
}

}  // namespace halvoren::updater

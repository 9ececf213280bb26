/*
 * Turns the JSON text of a release manifest into a ReleaseManifest and finds in it the package for
 * one installation. parse stops at the first fault, so a caller gets either a fully checked
 * manifest or an error text. Both forms of the document, a platforms table and a single package at
 * the top, end up in the same platforms list, which package_for then searches by key.
 */
#include "shell/updater/release_manifest.hpp"

#include <nlohmann/json.hpp>

namespace halvoren::updater {

namespace {
std::expected<ReleasePackage, std::string> package_from(const nlohmann::json& entry, const std::string& where) {
    if (!entry.is_object()) return std::unexpected("release manifest: " + where + " is not an object");
    const auto url = entry.find("url");
    const auto signature = entry.find("signature");
    if (url == entry.end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        return std::unexpected("release manifest: " + where + " has no url");
    if (signature == entry.end() || !signature->is_string() || signature->get_ref<const std::string&>().empty())
        return std::unexpected("release manifest: " + where + " has no signature");
    return ReleasePackage{url->get<std::string>(), signature->get<std::string>()};
}

// A missing key and a value that is not a string both give an empty text, so notes and pub_date
// cannot make a manifest fail.
std::string optional_text(const nlohmann::json& doc, const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

std::expected<ReleaseManifest, std::string> ReleaseManifest::parse(std::string_view json) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line turns into an error.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) return std::unexpected(std::string("release manifest is not valid JSON"));
    if (!doc.is_object()) return std::unexpected(std::string("release manifest is not a JSON object"));

    ReleaseManifest manifest;
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_string())
        return std::unexpected(std::string("release manifest has no version"));
    manifest.version_text = version->get<std::string>();
    std::string_view text = manifest.version_text;
    // Only the parsed number loses the prefix: "v1.2.0" is compared as 1.2.0, while version_text
    // stays "v1.2.0".
    if (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = SemanticVersion::parse(text);
    if (!parsed) return std::unexpected("release manifest version \"" + manifest.version_text + "\" is not a semantic version");
    manifest.version = *parsed;
    manifest.notes = optional_text(doc, "notes");
    manifest.pub_date = optional_text(doc, "pub_date");

    if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
        if (!platforms->is_object()) return std::unexpected(std::string("release manifest: platforms is not an object"));
        for (const auto& [name, entry] : platforms->items()) {
            // One malformed entry rejects the whole manifest, even when it belongs to a platform
            // other than the running one.
            auto package = package_from(entry, "platform " + name);
            if (!package) return std::unexpected(package.error());
            manifest.platforms.emplace_back(name, std::move(*package));
        }
    } else {
        auto package = package_from(doc, "the release");
        if (!package) return std::unexpected(package.error());
        manifest.platforms.emplace_back("", std::move(*package));
    }
    return manifest;
}

const ReleasePackage* ReleaseManifest::package_for(std::string_view target, std::string_view bundle) const {
    const std::string specific = std::string(target) + "-" + std::string(bundle);
    // For target "linux-x86_64" and bundle "rpm" the keys tried are "linux-x86_64-rpm",
    // "linux-x86_64" and "". The pointer returned leads into platforms, so it is good only while
    // this manifest lives and that list is unchanged.
    for (const std::string& wanted : {specific, std::string(target), std::string()})
        for (const auto& [name, package] : platforms)
            if (name == wanted) return &package;
    return nullptr;
}

}  // namespace halvoren::updater

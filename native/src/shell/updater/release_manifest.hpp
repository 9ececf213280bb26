#pragma once
// The release manifest: the newest version and, per platform, its package and signature.
//
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-01-31T12:00:00Z",
//    "platforms": {"linux-x86_64-rpm": {"url": "...", "signature": "..."},
//                  "linux-x86_64":     {"url": "...", "signature": "..."}}}
//
// A manifest for one target may carry "url" and "signature" at the top instead.
// "signature" is the base64 text of the package's .minisig file.
#include "shell/updater/semantic_version.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvoren::updater {

struct ReleasePackage {
    std::string url;
    std::string signature;
};

struct ReleaseManifest {
    std::string version_text;
    SemanticVersion version;
    std::string notes;
    std::string pub_date;
    std::vector<std::pair<std::string, ReleasePackage>> platforms;  // key "" for the top-level form

    static std::expected<ReleaseManifest, std::string> parse(std::string_view json);

    // The package for "<target>-<bundle>" if offered, else for "<target>", else the top-level one.
    const ReleasePackage* package_for(std::string_view target, std::string_view bundle) const;
};

}  // namespace halvoren::updater

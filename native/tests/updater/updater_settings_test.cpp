/*
 * Checks the mapping from build text to installation kind, then the settings compiled into the
 * program. The expected values come from HALVOREN_TEST_ macros, so these must agree with what the
 * updater was built with.
 */
#include "shell/updater/updater_settings.hpp"

#include <gtest/gtest.h>

namespace halvoren::updater {
namespace {

TEST(UpdaterSettings, InstallKindFromTheBuildSetting) {
    // Matching is case-sensitive, so RPM is unknown, as is empty text.
    const std::vector<std::pair<std::string, InstallKind>> cases{
        {"deb", InstallKind::deb}, {"rpm", InstallKind::rpm},         {"appimage", InstallKind::appimage},
        {"unknown", InstallKind::unknown}, {"RPM", InstallKind::unknown}, {"", InstallKind::unknown},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(parse_install_kind(text), kind) << text;
}

TEST(UpdaterSettings, StampedByTheBuild) {
    const UpdaterSettings settings = updater_settings_from_build();
    const std::string host = HALVOREN_TEST_RELEASE_HOST;
    // The order counts in this comparison: the per-target address precedes the general one, and
    // {{target}} is still unfilled at this stage.
    EXPECT_EQ(settings.endpoints, (std::vector<std::string>{"https://" + host + "/desktop/latest-{{target}}.json",
                                                            "https://" + host + "/desktop/latest.json"}));
    EXPECT_EQ(settings.public_key, HALVOREN_TEST_UPDATE_PUBKEY);
    EXPECT_EQ(settings.install_kind, parse_install_kind(HALVOREN_TEST_INSTALL_KIND));
    EXPECT_EQ(settings.current_version, "1.1.14");
    EXPECT_EQ(settings.cache_dir.filename(), HALVOREN_TEST_APP_ID);
    EXPECT_TRUE(settings.target.starts_with("linux-")) << settings.target;
}

}  // namespace
}  // namespace halvoren::updater

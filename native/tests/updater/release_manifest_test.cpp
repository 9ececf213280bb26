/*
 * Checks how manifest JSON becomes a release record: which package an installation gets from it,
 * and which exact error text a malformed manifest yields. Both tests pass literal text to
 * ReleaseManifest::parse, which returns either the manifest or an error string, so they need no
 * server and no files.
 */
#include "shell/updater/release_manifest.hpp"

#include <gtest/gtest.h>

namespace halvoren::updater {
namespace {

TEST(ReleaseManifest, PicksThePackageForTheInstallation) {
    const auto manifest = ReleaseManifest::parse(R"({
        "version": "v1.2.0", "notes": "fixes", "pub_date": "2026-12-01T10:00:00Z",
        "platforms": {
            "linux-x86_64": {"url": "https://r.example/generic", "signature": "c2ln"},
            "linux-x86_64-rpm": {"url": "https://r.example/rpm", "signature": "cnBt"},
            "linux-aarch64": {"url": "https://r.example/arm", "signature": "YXJt"}
        }})");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->version_text, "v1.2.0");
    // The leading v stays in version_text, while the parsed version compares equal to plain 1.2.0.
    EXPECT_EQ(manifest->version, *SemanticVersion::parse("1.2.0"));
    EXPECT_EQ(manifest->notes, "fixes");
    EXPECT_EQ(manifest->package_for("linux-x86_64", "rpm")->url, "https://r.example/rpm");
    // There is no linux-x86_64-deb entry, so the lookup falls back to the bare linux-x86_64 one.
    EXPECT_EQ(manifest->package_for("linux-x86_64", "deb")->url, "https://r.example/generic");
    // Neither linux-riscv64-rpm nor linux-riscv64 is listed; the answer is a null pointer, not a
    // package for another architecture.
    EXPECT_EQ(manifest->package_for("linux-riscv64", "rpm"), nullptr);

    // Without a platforms object the top-level url and signature describe one package, which is
    // given out whatever target is asked for.
    const auto flat = ReleaseManifest::parse(R"({"version":"1.2.0","url":"https://r.example/p","signature":"c2ln"})");
    ASSERT_TRUE(flat.has_value()) << flat.error();
    EXPECT_EQ(flat->package_for("linux-x86_64", "rpm")->url, "https://r.example/p");
}

TEST(ReleaseManifest, MalformedManifestsFailClearly) {
    // The version 12 is a number, not a string, and so counts as missing; an empty signature
    // counts as missing too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{", "release manifest is not valid JSON"},
        {"[1,2]", "release manifest is not a JSON object"},
        {R"({"url":"https://r/p","signature":"s"})", "release manifest has no version"},
        {R"({"version":12,"url":"https://r/p","signature":"s"})", "release manifest has no version"},
        {R"({"version":"latest","url":"https://r/p","signature":"s"})",
         "release manifest version \"latest\" is not a semantic version"},
        {R"({"version":"1.2.0","signature":"s"})", "release manifest: the release has no url"},
        {R"({"version":"1.2.0","url":"https://r/p"})", "release manifest: the release has no signature"},
        {R"({"version":"1.2.0","platforms":[]})", "release manifest: platforms is not an object"},
        {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://r/p","signature":""}}})",
         "release manifest: platform linux-x86_64 has no signature"},
    };
    for (const auto& [json, error] : cases) {
        SCOPED_TRACE(json);
        const auto manifest = ReleaseManifest::parse(json);
        ASSERT_FALSE(manifest.has_value());
        EXPECT_EQ(manifest.error(), error);
    }
}

}  // namespace
}  // namespace halvoren::updater

// The table the build generated from the real web build.
#include "framework/asset_table.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

using namespace halvoren::framework;

namespace {

std::string text(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// Builds a hash source as a content policy spells it: the raw SHA-256 digest in padded standard
// base64, between single quotes.
std::string csp_sha256(std::string_view s) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(s.data()), s.size());
    // The length macro counts the terminating zero, so 32 digest bytes need 45 characters and b64
    // can be read as a C string.
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

TEST(EmbeddedAssets, PageIsThereWithTheHashOfItsInlineScript) {
    const AssetTable& table = embedded_assets();
    auto page = table.get("/index.html");
    ASSERT_TRUE(page && *page);
    std::string html = text(**page);
    auto open = html.find("<script>");
    auto close = html.find("</script>", open);
    ASSERT_NE(open, std::string::npos) << "the page has its inline theme stamp";
    // The 8 is the length of "<script>". The hash covers exactly the bytes between the tags, so a
    // single changed space would give another digest.
    std::string script = html.substr(open + 8, close - open - 8);

    auto hashes = table.hashes("/index.html");
    ASSERT_FALSE(hashes.empty());
    EXPECT_EQ(hashes.back().source, csp_sha256(script));
    EXPECT_NE(html.find("__STYLE_NONCE__"), std::string::npos);
}

TEST(EmbeddedAssets, EveryScriptTheSheetNamesIsInTheTable) {
    const AssetTable& table = embedded_assets();
    std::string html = text(**table.get("/index.html"));
    // Stepping pos by one moves past the match just handled; otherwise find would return it
    // forever. A key runs from its leading slash up to the closing quote.
    for (std::size_t pos = 0; (pos = html.find("/assets/", pos)) != std::string::npos; ++pos) {
        std::string key = html.substr(pos, html.find('"', pos) - pos);
        auto entry = table.get(key);
        ASSERT_TRUE(entry) << key;
        EXPECT_TRUE(*entry) << key;
    }
}

TEST(EmbeddedAssets, LookupIsExact) {
    const AssetTable& table = embedded_assets();
    // Near misses: no leading slash, other case, a trailing space, nothing at all, and bare
    // folders.
    for (std::string_view key : {"index.html", "/INDEX.HTML", "/index.html ", "", "/", "/assets/"})
        EXPECT_FALSE(table.compressed(key)) << key;
}

}  // namespace

/*
 * Checks how a requested path becomes an answer for the page: decoded, matched to a table entry,
 * decompressed and, for HTML, given a content policy. The fixture fills an in-memory table with
 * brotli entries, two of them damaged, and sets a policy with three directives. The tests then
 * call answer_page_request and look at the key, media type, body and policy it returns. Percent
 * decoding is also tested by itself.
 */
#include "framework/page_request.hpp"

#include "brotli_fixture.hpp"

#include <gtest/gtest.h>

#include <regex>

using namespace halvoren::framework;

namespace {

// The placeholder in the style tag is what an HTML answer under a policy replaces with its nonce.
constexpr std::string_view page =
    "<html><head><script>stamp()</script><style nonce=\"__STYLE_NONCE__\">html{}</style></head>"
    "<body><div id=\"app\"></div></body></html>";

class PageRequest : public ::testing::Test {
protected:
    PageRequest() {
        assets.add("/index.html", brotli(page), {{"'sha256-page'", true}});
        assets.add("/sounds/ping.wav", brotli("RIFF....WAVEfmt "));
        assets.add("/assets/style-abc.css", brotli("body{}"));
        assets.add("/docs/index.html", brotli("<html>docs</html>"));
        assets.add("/about.html", brotli("<html>about</html>"));
        // Half of a valid stream starts well and then ends early, so the error shows up while
        // decompressing and not at the lookup.
        auto truncated = brotli(std::string(5000, 'x') + "tail");
        truncated.resize(truncated.size() / 2);
        assets.add("/broken.js", truncated);
        assets.add("/garbage.js", std::vector<std::uint8_t>{0xff, 0xff, 0xff, 0xff, 0x00, 0x01});
        // The global hash belongs to no single entry; in the policy built for the page it stands
        // before the page's own hash.
        assets.add_global_hash({"'sha256-framework'", true});
        policy.directives = {{"default-src", {"'self'"}}, {"script-src", {"'self'"}},
                             {"style-src", {"'self'", "'unsafe-inline'"}}};
    }

    // A failed answer is reported by EXPECT and gives an empty string, so the calling test goes
    // on.
    std::string body_of(std::string_view path) {
        auto answer = answer_page_request(path, assets, policy);
        EXPECT_TRUE(answer) << path;
        return answer ? std::string(answer->body.begin(), answer->body.end()) : "";
    }

    MemoryAssetTable assets;
    ContentPolicy policy;
};

// An exact entry wins; otherwise "/about" finds "/about.html" and "/docs" finds
// "/docs/index.html". A path that matches nothing gets the main page, so "/channels/42/thread/7"
// can be opened directly, and a missing image is answered with HTML too. Escapes are decoded
// before the lookup, which is why "%2E" and "%2F" still reach ping.wav.
TEST_F(PageRequest, PathsResolveToEntries) {
    struct Case {
        std::string_view path, key, type;
    } cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/home", "/index.html", "text/html"},
        {"/channels/42/thread/7", "/index.html", "text/html"},
        {"/sounds/ping.wav", "/sounds/ping.wav", "audio/wav"},
        {"/sounds/ping.wav/", "/sounds/ping.wav", "audio/wav"},
        {"/sounds/ping%2Ewav", "/sounds/ping.wav", "audio/wav"},
        {"/sounds/ping%2ewav", "/sounds/ping.wav", "audio/wav"},
        {"/assets/style-abc.css", "/assets/style-abc.css", "text/css"},
        {"/about", "/about.html", "text/html"},
        {"/docs", "/docs/index.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        {"/assets/missing-image.webp", "/index.html", "text/html"},
        // Nothing outside the table is ever read, whatever the path spells.
        {"/../../etc/passwd", "/index.html", "text/html"},
        {"/sounds/..%2F..%2Fetc%2Fpasswd", "/index.html", "text/html"},
        {"/sounds%2Fping.wav", "/sounds/ping.wav", "audio/wav"},
        {"/sounds/ping.wav%00.html", "/index.html", "text/html"},
        {"/%FF%FE", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto answer = answer_page_request(c.path, assets, policy);
        ASSERT_TRUE(answer) << c.path << ": " << answer.error();
        EXPECT_EQ(answer->key, c.key) << c.path;
        EXPECT_EQ(answer->media_type, c.type) << c.path;
        // The policy depends on the entry found, not on the path asked for: "/home" carries one
        // because its key ends in ".html".
        EXPECT_EQ(answer->content_policy.has_value(), c.key.ends_with(".html")) << c.path;
    }
}

TEST_F(PageRequest, HtmlAnswerCarriesHashesAndAFreshStyleNonce) {
    auto first = answer_page_request("/", assets, policy);
    auto second = answer_page_request("/", assets, policy);
    ASSERT_TRUE(first && second);

    std::smatch m;
    const std::regex style_src(R"(style-src 'self' 'unsafe-inline' 'nonce-(\d+)')");
    // The match results point into the searched string, so the search runs on the policy held by
    // first and not on a temporary copy.
    ASSERT_TRUE(std::regex_search(*first->content_policy, m, style_src)) << *first->content_policy;
    // Copied out because m is used again for the second answer.
    std::string nonce = m[1];
    std::string body(first->body.begin(), first->body.end());
    // The nonce in the policy and the one in the style tag have to be the same, or the browser
    // would refuse the style block.
    EXPECT_NE(body.find("nonce=\"" + nonce + "\""), std::string::npos);
    EXPECT_EQ(body.find("__STYLE_NONCE__"), std::string::npos);

    ASSERT_TRUE(std::regex_search(*second->content_policy, m, style_src));
    EXPECT_NE(m[1], nonce) << "each answer gets its own nonce";

    // The whole string is compared to pin the order: directives as configured, then the global
    // hash, the page's hash, and the nonce after the configured style sources.
    EXPECT_EQ(*first->content_policy,
              "default-src 'self'; script-src 'self' 'sha256-framework' 'sha256-page'; style-src 'self' "
              "'unsafe-inline' 'nonce-" + nonce + "'");
}

TEST_F(PageRequest, NoPolicyConfiguredLeavesPageAlone) {
    ContentPolicy none;
    auto answer = answer_page_request("/", assets, none);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->content_policy);
    // Without directives the body comes back byte for byte, with the placeholder still in it.
    EXPECT_EQ(std::string(answer->body.begin(), answer->body.end()), page);
}

TEST_F(PageRequest, CorruptEntriesFailAloneAndOthersKeepWorking) {
    auto truncated = answer_page_request("/broken.js", assets, policy);
    ASSERT_FALSE(truncated);
    EXPECT_EQ(truncated.error(), "Unexpected EOF");
    EXPECT_FALSE(answer_page_request("/garbage.js", assets, policy));
    // An intact entry is read after both failures, from the same table, to show that they leave
    // nothing behind.
    EXPECT_EQ(body_of("/assets/style-abc.css"), "body{}");
}

// The main page is the last resort for unknown paths, so a table without it has nothing to answer
// with, for "/" as for "/home".
TEST(PageRequestWithoutPage, MissingEverythingIsAnError) {
    MemoryAssetTable empty;
    EXPECT_FALSE(answer_page_request("/", empty, ContentPolicy{}));
    EXPECT_FALSE(answer_page_request("/home", empty, ContentPolicy{}));
}

// Decoding and repair are two steps: "%E2%82" gives two bytes of an unfinished three-byte
// character, which become one replacement character and not two. A percent sign without two hex
// digits after it stays as it is, as in "100%" and "%zz".
TEST(PercentDecode, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"%41%42", "AB"},
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"%FF", "\xEF\xBF\xBD"},
        {"%E2%82", "\xEF\xBF\xBD"},
        {"100%", "100%"},
        {"%zz", "%zz"},
        {"%2", "%2"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace

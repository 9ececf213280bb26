/*
 * Checks minisign verification and public key parsing with key pairs generated for the suite.
 * Signatures come from SigningKey as base64 text; the tests decode, alter and re-encode that text
 * to reach each failure. Expected errors are compared in full, so a change of wording in the
 * updater has to be made here too.
 */
#include "shell/updater/minisign.hpp"

#include "release_fixture.hpp"
#include "signing_key.hpp"

#include <glib.h>
#include <gtest/gtest.h>

namespace halvoren::updater {
namespace {

using testing::base64;
using testing::SigningKey;

// A view without a copy, so the string must outlive the span.
std::span<const uint8_t> bytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// GLib returns a buffer the caller owns, so the bytes are copied out before it is freed.
std::string decode(const std::string& text) {
    gsize length = 0;
    guchar* raw = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<char*>(raw), length);
    g_free(raw);
    return out;
}

using MinisignTest = testing::SigningKeysFixture;

TEST_F(MinisignTest, VerifiesOnlyTheSignedBytesByTheConfiguredKey) {
    const std::string package(1000, 'p');
    const auto key = MinisignPublicKey::from_base64_file(ours->public_key());
    ASSERT_TRUE(key.has_value()) << key.error();

    const std::string prehashed = ours->sign(package);
    const std::string legacy = ours->sign(package, true);
    std::string altered_comment = decode(prehashed);
    // Replaces the eight letters of "halvoren" with eight other characters, so only the comment's
    // text changes and the layout stays intact. If the signer's comment lacked this phrase,
    // replace would throw.
    altered_comment.replace(altered_comment.find("halvoren test release"), 8, "someone ");
    std::string flipped = package;
    // Flips the lowest bit of one byte, turning 'p' (0x70) into 'q' (0x71).
    flipped[500] ^= 1;

    struct Case {
        const char* name;
        std::string data;
        std::string signature;
        std::string error;  // empty: verifies
    };
    // The prehashed and legacy forms are both accepted, and changed data must fail under each. A
    // wrong key is reported by identifier, apart from a content mismatch, so that message names
    // both the key found and the one expected.
    const std::vector<Case> cases{
        {"prehashed", package, prehashed, ""},
        {"legacy", package, legacy, ""},
        {"one bit changed", flipped, prehashed, "the update's signature does not match its contents"},
        {"one bit changed, legacy", flipped, legacy, "the update's signature does not match its contents"},
        {"truncated", package.substr(0, 999), prehashed, "the update's signature does not match its contents"},
        {"another key", package, theirs->sign(package),
         "the update is signed with another key (" + key_id_text(MinisignPublicKey::from_base64_file(
                                                                     theirs->public_key())->key_id) +
             ", expected " + key_id_text(key->key_id) + ")"},
        {"trusted comment altered", package, base64(altered_comment),
         "the update signature's trusted comment was altered"},
        {"not base64", package, "%%%", "the update signature is not valid base64"},
        {"not a signature", package, base64("hello\n"), "the update signature is not a minisign signature"},
        {"empty", package, "", "the update signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = verify_minisign(bytes(c.data), c.signature, *key);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST_F(MinisignTest, ReadsThePublicKeyAsTheBuildStampsIt) {
    const std::string file = decode(ours->public_key());
    // The second line holds 42 bytes: a 2-byte algorithm mark, an 8-byte identifier and a 32-byte
    // key. In base64 that is 42 / 3 * 4 = 56 characters with no padding.
    const std::string key_line = file.substr(file.find('\n') + 1, 56);
    const auto from_file = MinisignPublicKey::from_base64_file(ours->public_key());
    const auto from_line = MinisignPublicKey::from_key_line(key_line);
    ASSERT_TRUE(from_file && from_line);
    EXPECT_EQ(from_file->key, from_line->key);
    // minisign prints the key identifier in the comment line.
    EXPECT_NE(file.find(key_id_text(from_file->key_id)), std::string::npos) << file;
    // ...as a number: no leading zeros.
    const std::vector<std::pair<std::array<uint8_t, 8>, std::string>> ids{
        {{0xC5, 0xE1, 0xE1, 0xD0, 0xBA, 0xFC, 0x49, 0x0F}, "F49FCBAD0E1E1C5"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
        {{0, 0, 0, 0, 0, 0, 0, 0x80}, "8000000000000000"},
    };
    // The identifier's bytes are stored lowest first: C5 E1 ... 49 0F reads as 0F49...E1C5, and
    // dropping the leading zero gives F49FCBAD0E1E1C5. In the same way a lone 0x80 in the last
    // byte becomes the highest digit.
    for (const auto& [id, text] : ids) EXPECT_EQ(key_id_text(id), text);

    // The cases fail at successive stages: no key, bad base64, no second line, and a key line of
    // the right length, 42 bytes, whose contents lack the Ed25519 algorithm mark.
    const std::vector<std::pair<std::string, std::string>> bad{
        {"", "updates are refused: no update-signing public key is configured"},
        {"!!", "the update public key is not valid base64"},
        {base64("untrusted comment: only a comment\n"), "the update public key has no key line"},
        {base64("untrusted comment: x\n" + base64(std::string(42, 'x')) + "\n"),
         "the update public key is not a minisign Ed25519 key"},
    };
    for (const auto& [text, error] : bad) {
        SCOPED_TRACE(text);
        const auto key = MinisignPublicKey::from_base64_file(text);
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error(), error);
    }
}

}  // namespace
}  // namespace halvoren::updater

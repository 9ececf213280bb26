/*
 * Decodes minisign keys and signatures and checks them with libsodium. Both arrive as base64 of a
 * whole text file, whose key or signature lines are base64 again, so decoding happens twice.
 * verify_minisign first matches the key identifier, then checks the signature over the data, and
 * last the one over the trusted comment. Success is returned only when all of these hold.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace halvoren::updater {

namespace {
std::expected<std::vector<uint8_t>, std::string> decode_base64(std::string_view text, const char* what) {
    // Room for the largest possible result plus slack: 56 characters give 45 bytes here, of which
    // a 42-byte key line uses 42. The resize below cuts off the rest.
    std::vector<uint8_t> out(text.size() * 3 / 4 + 3);
    size_t length = 0;
    const char* end = nullptr;
    // Spaces and line breaks are skipped. With an end pointer given, libsodium reports success
    // even when it stops at a foreign character, so end must also reach the end of the text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected(std::string(what) + " is not valid base64");
    out.resize(length);
    return out;
}

// Drops one carriage return per line and adds no empty line after a final newline: "a\r\nb\n"
// gives a and b. The views point into text, whose owner must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Two algorithm letters, eight bytes of key identifier and a 64-byte signature, 74 bytes in all.
constexpr std::size_t kSignatureBlob = 2 + 8 + crypto_sign_BYTES;

bool init_sodium() {
    // The static runs the initialisation once, even with several threads. sodium_init answers 1
    // when the library is already initialised, so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

std::string key_id_text(const std::array<uint8_t, 8>& key_id) {
    // minisign stores the identifier little-endian and prints it as a number,
    // without leading zeros, so the text matches its key files.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Walks from the last byte to the first: 34 12 followed by six zero bytes becomes
    // 0000000000001234, then 1234. An identifier of all zeros prints as 0.
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 0xF];
    }
    const auto first = text.find_first_not_of('0');
    return first == std::string::npos ? "0" : text.substr(first);
}

std::expected<MinisignPublicKey, std::string> MinisignPublicKey::from_key_line(std::string_view line) {
    auto blob = decode_base64(line, "the update public key");
    if (!blob) return std::unexpected(blob.error());
    // The size is tested first, so the letter checks and the copies at offsets 2 and 10 stay
    // within the 42 bytes.
    if (blob->size() != 2 + 8 + 32 || (*blob)[0] != 'E' || (*blob)[1] != 'd')
        return std::unexpected(std::string("the update public key is not a minisign Ed25519 key"));
    MinisignPublicKey key;
    std::copy_n(blob->begin() + 2, 8, key.key_id.begin());
    std::copy_n(blob->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<MinisignPublicKey, std::string> MinisignPublicKey::from_base64_file(std::string_view base64_text) {
    if (base64_text.empty())
        return std::unexpected(std::string("updates are refused: no update-signing public key is configured"));
    auto file = decode_base64(base64_text, "the update public key");
    if (!file) return std::unexpected(file.error());
    const std::string text(file->begin(), file->end());
    // The first line that is neither empty nor the comment is taken as the key; later lines are
    // not read.
    for (auto line : lines_of(text))
        if (!line.empty() && !line.starts_with(kUntrusted)) return from_key_line(line);
    return std::unexpected(std::string("the update public key has no key line"));
}

std::expected<void, std::string> verify_minisign(std::span<const uint8_t> data, std::string_view signature_base64,
                                                 const MinisignPublicKey& key) {
    if (!init_sodium()) return std::unexpected(std::string("the signature library could not be initialised"));
    auto file = decode_base64(signature_base64, "the update signature");
    if (!file) return std::unexpected(file.error());
    const std::string text(file->begin(), file->end());
    auto lines = lines_of(text);
    // Expected order: untrusted comment, signature, trusted comment, comment signature. The count
    // is tested before any line is indexed, and lines after the fourth are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return std::unexpected(std::string("the update signature is not a minisign signature"));

    auto blob = decode_base64(lines[1], "the update signature");
    if (!blob) return std::unexpected(blob.error());
    if (blob->size() != kSignatureBlob || (*blob)[0] != 'E' || ((*blob)[1] != 'd' && (*blob)[1] != 'D'))
        return std::unexpected(std::string("the update signature uses an unknown algorithm"));
    std::array<uint8_t, 8> key_id{};
    std::copy_n(blob->begin() + 2, 8, key_id.begin());
    // The identifier is not covered by either signature, so a match proves nothing by itself; it
    // gives a clearer error when the key is the wrong one.
    if (key_id != key.key_id)
        return std::unexpected("the update is signed with another key (" + key_id_text(key_id) + ", expected " +
                               key_id_text(key.key_id) + ")");
    // Points into blob, which must stay unchanged until both checks are done.
    const uint8_t* signature = blob->data() + 10;

    // "ED" signs the BLAKE2b-512 hash of the file, "Ed" the file itself.
    const bool prehashed = (*blob)[1] == 'D';
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    if (prehashed) crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    const uint8_t* message = prehashed ? hash.data() : data.data();
    const auto message_size = prehashed ? hash.size() : data.size();
    if (crypto_sign_verify_detached(signature, message, message_size, key.key.data()) != 0)
        return std::unexpected(std::string("the update's signature does not match its contents"));

    // The trusted comment is signed together with the signature.
    const std::string_view comment = lines[2].substr(kTrusted.size());
    auto global = decode_base64(lines[3], "the update signature's comment signature");
    if (!global) return std::unexpected(global.error());
    if (global->size() != crypto_sign_BYTES)
        return std::unexpected(std::string("the update signature's comment signature is malformed"));
    // The signed message is the 64 signature bytes followed by the comment without its prefix or
    // line ending, so a comment of 6 characters makes 70 bytes. This ties the comment to this one
    // signature.
    std::vector<uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the update signature's trusted comment was altered"));
    return {};
}

}  // namespace halvoren::updater

#pragma once
// Checks minisign signatures (Ed25519, plain or over a BLAKE2b-512 prehash) with libsodium.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace halvoren::updater {

struct MinisignPublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};

    // From the base64 text of the key file (its comment line and key line).
    static std::expected<MinisignPublicKey, std::string> from_base64_file(std::string_view base64_text);
    // From the key line alone.
    static std::expected<MinisignPublicKey, std::string> from_key_line(std::string_view line);
};

// Verifies data against the base64 text of a .minisig file: the signature, that it
// was made by this key, and the signed trusted comment.
std::expected<void, std::string> verify_minisign(std::span<const uint8_t> data, std::string_view signature_base64,
                                                 const MinisignPublicKey& key);

// Upper-case hex of a key identifier as minisign prints it.
std::string key_id_text(const std::array<uint8_t, 8>& key_id);

}  // namespace halvoren::updater

#pragma once
// The generated asset table: a perfect-hash index over one compressed blob.
#include "framework/asset_table.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace halvoren::framework {

// FNV-1a over the key, started from a seed; shared by the generator and the look-up.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

class EmbeddedAssetTable final : public AssetTable {
public:
    struct Slot {
        std::string_view key;
        std::uint32_t offset, size;
        std::uint32_t hash_begin, hash_count;
    };
    struct Hash {
        std::string_view source;
        bool script;
    };

    EmbeddedAssetTable(const std::uint8_t* blob, std::span<const Slot> slots,
                       std::span<const std::uint32_t> displacements, std::span<const Hash> hashes,
                       std::uint32_t global_hash_count)
        : blob_(blob), slots_(slots), displacements_(displacements), hashes_(hashes), global_count_(global_hash_count) {}

    std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const override;
    std::vector<CspHash> hashes(std::string_view key) const override;

private:
    const Slot* find(std::string_view key) const;

    const std::uint8_t* blob_;
    std::span<const Slot> slots_;
    std::span<const std::uint32_t> displacements_;
    std::span<const Hash> hashes_;  // global ones first
    std::uint32_t global_count_;
};

}  // namespace halvoren::framework

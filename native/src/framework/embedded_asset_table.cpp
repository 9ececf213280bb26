/*
 * Finds an asset with two hashes and one comparison, then gives a view into the blob, without
 * copying, or the asset's content-policy hashes.
 */
#include "framework/embedded_asset_table.hpp"

namespace halvoren::framework {

const EmbeddedAssetTable::Slot* EmbeddedAssetTable::find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    // The bucket's displacement seeds the second hash, which picks the only slot the key can
    // occupy.
    auto bucket = asset_key_hash(key, 0) % displacements_.size();
    auto slot = asset_key_hash(key, displacements_[bucket]) % slots_.size();
    const Slot& s = slots_[slot];
    // An unknown key also lands on some slot, hence the comparison.
    return s.key == key ? &s : nullptr;
}

std::optional<std::span<const std::uint8_t>> EmbeddedAssetTable::compressed(std::string_view key) const {
    const Slot* s = find(key);
    if (!s) return std::nullopt;
    return std::span<const std::uint8_t>(blob_ + s->offset, s->size);
}

std::vector<CspHash> EmbeddedAssetTable::hashes(std::string_view key) const {
    std::vector<CspHash> out;
    auto push = [&](const Hash& h) { out.push_back({std::string(h.source), h.script}); };
    // These come back even for an unknown key.
    for (std::uint32_t i = 0; i < global_count_; ++i) push(hashes_[i]);
    if (const Slot* s = find(key))
        for (std::uint32_t i = 0; i < s->hash_count; ++i) push(hashes_[s->hash_begin + i]);
    return out;
}

}  // namespace halvoren::framework

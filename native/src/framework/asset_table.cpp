/*
 * Looks up Brotli-compressed assets by key and unpacks them on request. A lookup yields a view
 * into the table's own storage, and get decompresses that view into a fresh vector, so nothing
 * unpacked is cached. The in-memory table supplies the same lookups from a map.
 */
#include "framework/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace halvoren::framework {

std::optional<std::expected<std::vector<std::uint8_t>, std::string>> AssetTable::get(std::string_view key) const {
    auto bytes = compressed(key);
    // An empty optional means the key is unknown; an error inside it means the entry exists but
    // could not be decompressed.
    if (!bytes) return std::nullopt;
    return brotli_decompress(*bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::unexpected("out of memory");

    std::vector<std::uint8_t> out;
    std::uint8_t chunk[64 * 1024];
    const std::uint8_t* next_in = data.data();
    std::size_t avail_in = data.size();
    for (;;) {
        std::uint8_t* next_out = chunk;
        std::size_t avail_out = sizeof chunk;
        auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        // Output is kept before the result is examined, because the call that reports success can
        // also deliver the last bytes.
        out.insert(out.end(), chunk, next_out);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            // All input was handed over at the start, so a request for more means the stream is
            // cut short.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                return std::unexpected("Unexpected EOF");
            case BROTLI_DECODER_RESULT_ERROR:
                return std::unexpected(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
        }
    }
}

void MemoryAssetTable::add(std::string key, std::vector<std::uint8_t> compressed, std::vector<CspHash> hashes) {
    // Adding a key again replaces its bytes and hashes, which invalidates spans handed out for the
    // old entry.
    entries_[std::move(key)] = Entry{std::move(compressed), std::move(hashes)};
}

std::optional<std::span<const std::uint8_t>> MemoryAssetTable::compressed(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return std::span<const std::uint8_t>(it->second.bytes);
}

std::vector<CspHash> MemoryAssetTable::hashes(std::string_view key) const {
    std::vector<CspHash> all = global_;
    // An unknown key is no error here: it gets the global hashes alone.
    if (auto it = entries_.find(key); it != entries_.end())
        all.insert(all.end(), it->second.hashes.begin(), it->second.hashes.end());
    return all;
}

}  // namespace halvoren::framework

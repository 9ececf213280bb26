#pragma once
// The web client's files, Brotli-compressed, looked up by key ("/index.html").
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::framework {

struct CspHash {
    std::string source;  // "'sha256-...'"
    bool script = true;  // false: a style hash
};

class AssetTable {
public:
    virtual ~AssetTable() = default;
    // Compressed bytes of an entry; keys are compared exactly.
    virtual std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const = 0;
    // Global hashes followed by the entry's own.
    virtual std::vector<CspHash> hashes(std::string_view key) const = 0;

    std::optional<std::expected<std::vector<std::uint8_t>, std::string>> get(std::string_view key) const;
};

std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> data);

// The table the build generates and links into the program.
const AssetTable& embedded_assets();

// A table held in memory, for tests and tools.
class MemoryAssetTable final : public AssetTable {
public:
    void add(std::string key, std::vector<std::uint8_t> compressed, std::vector<CspHash> hashes = {});
    void add_global_hash(CspHash hash) { global_.push_back(std::move(hash)); }
    std::optional<std::span<const std::uint8_t>> compressed(std::string_view key) const override;
    std::vector<CspHash> hashes(std::string_view key) const override;

private:
    struct Entry {
        std::vector<std::uint8_t> bytes;
        std::vector<CspHash> hashes;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    std::vector<CspHash> global_;
};

}  // namespace halvoren::framework

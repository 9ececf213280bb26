// Build step: turns the web build's output into the program's asset table.
// Writes a compressed blob, an assembler file that includes it, and the C++ index
// (perfect-hash slots and the policy hashes of every HTML file's inline scripts).
//
//   embed_assets DIST_DIR OUT_DIR [--global-script FILE]...
#include "framework/embedded_asset_table.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using halvoren::framework::asset_key_hash;

namespace {

struct Asset {
    std::string key;
    std::vector<std::uint8_t> compressed;
    std::vector<std::string> script_hashes;
    std::uint32_t offset = 0;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> compress(const std::string& data) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string csp_sha256(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

std::string lower(std::string s) {
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Inline scripts are <script> elements without a src attribute; their text is hashed as written.
std::vector<std::string> inline_script_hashes(const std::string& html) {
    std::vector<std::string> hashes;
    const std::string low = lower(html);
    std::size_t pos = 0;
    while ((pos = low.find("<script", pos)) != std::string::npos) {
        std::size_t tag_end = low.find('>', pos);
        if (tag_end == std::string::npos) break;
        std::string tag = low.substr(pos, tag_end - pos);
        std::size_t close = low.find("</script", tag_end);
        if (close == std::string::npos) break;
        bool has_src = tag.find(" src=") != std::string::npos || tag.find("\tsrc=") != std::string::npos ||
                       tag.find("\nsrc=") != std::string::npos;
        if (!has_src) hashes.push_back(csp_sha256(std::string_view(html).substr(tag_end + 1, close - tag_end - 1)));
        pos = close;
    }
    return hashes;
}

// Hash and displace: one displacement per bucket so that every key lands in its own slot.
std::vector<std::uint32_t> build_displacements(const std::vector<Asset>& assets, std::vector<int>& slot_of) {
    const std::size_t n = assets.size();
    std::vector<std::vector<int>> buckets(n);
    for (int i = 0; i < static_cast<int>(n); ++i) buckets[asset_key_hash(assets[i].key, 0) % n].push_back(i);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::ranges::sort(order, [&](int a, int b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<std::uint32_t> displacement(n, 0);
    std::vector<bool> taken(n, false);
    slot_of.assign(n, -1);
    for (int b : order) {
        if (buckets[b].empty()) continue;
        for (std::uint32_t d = 1;; ++d) {
            std::vector<std::size_t> slots;
            bool ok = true;
            for (int i : buckets[b]) {
                std::size_t s = asset_key_hash(assets[i].key, d) % n;
                if (taken[s] || std::ranges::find(slots, s) != slots.end()) {
                    ok = false;
                    break;
                }
                slots.push_back(s);
            }
            if (!ok) continue;
            displacement[b] = d;
            for (std::size_t k = 0; k < slots.size(); ++k) {
                taken[slots[k]] = true;
                slot_of[slots[k]] = buckets[b][k];
            }
            break;
        }
    }
    return displacement;
}

std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
    if (fs::exists(path) && read_file(path) == content) return;
    std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || sodium_init() < 0) {
        std::cerr << "usage: embed_assets DIST_DIR OUT_DIR [--global-script FILE]...\n";
        return 2;
    }
    const fs::path dist = argv[1], out_dir = argv[2];
    std::vector<std::string> global_hashes;
    for (int i = 3; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--global-script") global_hashes.push_back(csp_sha256(read_file(argv[i + 1])));

    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Brotli at its best quality is the slow part of the build step: files are compressed side by side.
    std::vector<Asset> assets(files.size());
    std::vector<std::size_t> raw_sizes(files.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    std::vector<std::jthread> workers;
    for (unsigned w = 0; w < std::max(1u, std::thread::hardware_concurrency()); ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();) {
                try {
                    std::string data = read_file(files[i]);
                    raw_sizes[i] = data.size();
                    Asset& a = assets[i];
                    a.key = "/" + fs::relative(files[i], dist).generic_string();
                    if (a.key.ends_with(".html")) a.script_hashes = inline_script_hashes(data);
                    a.compressed = compress(data);
                } catch (...) {
                    std::lock_guard lock(failure_lock);
                    if (!failure) failure = std::current_exception();
                }
            }
        });
    workers.clear();
    if (failure) std::rethrow_exception(failure);
    const std::size_t raw_total = std::accumulate(raw_sizes.begin(), raw_sizes.end(), std::size_t{0});
    if (assets.empty()) {
        std::cerr << "embed_assets: no files in " << dist << "\n";
        return 1;
    }
    std::ranges::sort(assets, {}, &Asset::key);

    std::string blob;
    for (auto& a : assets) {
        a.offset = static_cast<std::uint32_t>(blob.size());
        blob.append(a.compressed.begin(), a.compressed.end());
    }
    std::vector<int> slot_of;
    auto displacement = build_displacements(assets, slot_of);

    fs::create_directories(out_dir);
    write_if_changed(out_dir / "assets.bin", blob);
    write_if_changed(out_dir / "assets_blob.S",
                     "    .section .rodata\n    .balign 16\n    .global halvoren_assets_blob\n"
                     "halvoren_assets_blob:\n    .incbin \"" + (fs::absolute(out_dir) / "assets.bin").string() +
                         "\"\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n");

    std::ostringstream cpp;
    cpp << "// Generated by embed_assets from the web build; do not edit.\n"
           "#include \"framework/embedded_asset_table.hpp\"\n\n"
           "extern \"C\" const std::uint8_t halvoren_assets_blob[];\n\n"
           "namespace halvoren::framework {\nnamespace {\n\n"
           "using Slot = EmbeddedAssetTable::Slot;\nusing Hash = EmbeddedAssetTable::Hash;\n\n";
    std::vector<std::string> all_hashes = global_hashes;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hash_range(assets.size());
    for (std::size_t i = 0; i < assets.size(); ++i) {
        hash_range[i] = {static_cast<std::uint32_t>(all_hashes.size()),
                         static_cast<std::uint32_t>(assets[i].script_hashes.size())};
        all_hashes.insert(all_hashes.end(), assets[i].script_hashes.begin(), assets[i].script_hashes.end());
    }
    cpp << "constexpr Slot slots[] = {\n";
    for (int idx : slot_of) {
        const Asset& a = assets[idx];
        cpp << "    {" << cpp_string(a.key) << ", " << a.offset << ", " << a.compressed.size() << ", "
            << hash_range[idx].first << ", " << hash_range[idx].second << "},\n";
    }
    cpp << "};\n\nconstexpr std::uint32_t displacements[] = {";
    for (std::size_t i = 0; i < displacement.size(); ++i) cpp << (i % 16 ? " " : "\n    ") << displacement[i] << ",";
    cpp << "\n};\n\nconstexpr Hash hashes[] = {\n";
    for (const auto& h : all_hashes) cpp << "    {" << cpp_string(h) << ", true},\n";
    if (all_hashes.empty()) cpp << "    {\"\", true},\n";
    cpp << "};\n\n}  // namespace\n\nconst AssetTable& embedded_assets() {\n"
           "    static const EmbeddedAssetTable table(halvoren_assets_blob, slots, displacements,\n"
           "                                          std::span(hashes, "
        << all_hashes.size() << "), " << global_hashes.size()
        << ");\n    return table;\n}\n\n}  // namespace halvoren::framework\n";
    write_if_changed(out_dir / "assets_index.cpp", cpp.str());

    std::cout << "embed_assets: " << assets.size() << " files, " << raw_total << " bytes -> " << blob.size()
              << " compressed, " << all_hashes.size() << " policy hashes\n";
    return 0;
}

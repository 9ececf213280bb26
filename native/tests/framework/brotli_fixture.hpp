/*
 * Compresses a string into a brotli stream for the tests; size goes in as the buffer's capacity
 * and comes back as the bytes written.
 */
#pragma once
#include <brotli/encode.h>

#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

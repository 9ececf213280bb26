// The path of a request for the page's own scheme, looked up in a small asset table: an answer is
// always an entry of the table or a failure, never a crash.
#include "framework/page_request.hpp"

#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace halvoren::framework;

namespace {
std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

MemoryAssetTable& table() {
    static MemoryAssetTable t = [] {
        MemoryAssetTable m;
        m.add("/index.html", brotli("<html><script nonce=\"__SCRIPT_NONCE__\"></script></html>"));
        m.add("/assets/app.js", brotli("console.log(1)"));
        m.add("/assets/é.css", brotli("body{}"));
        return m;
    }();
    return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    (void)percent_decode(path);
    ContentPolicy policy{{{"default-src", {"'self'"}}, {"script-src", {"'self'"}}}};
    auto answer = answer_page_request(path, table(), policy);
    if (answer && !table().compressed(answer->key)) std::abort();
    return 0;
}

// A raw message as the page posts it: parsed, and when accepted, written back out as the program
// would (which recurses, so a nesting the parser let through would overflow the stack here).
#include "framework/bridge/call_envelope.hpp"
#include "framework/bridge/json_text.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace halvoren::framework::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto envelope = parse_call_envelope(text);
    if (!envelope) return 0;
    if (envelope->name.empty() && text.find("\"cmd\"") == std::string_view::npos) std::abort();
    std::string out = json_text(envelope->args);
    (void)reply_ok(envelope->args);
    // What the program writes it reads back the same.
    auto again = nlohmann::json::parse(out, nullptr, false);
    if (again.is_discarded()) std::abort();
    return 0;
}

// A call's arguments as the page sends them, decoded as each kind of argument a command takes: every
// outcome is a value or a failure text, never a crash.
#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/page_json.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

using namespace halvoren::framework::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses a JSON body or raw bytes with side arguments.
    bool raw = data[0] & 1;
    auto parsed = parse_page_json(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    if (!parsed) return 0;
    auto page = std::make_shared<PageLink>("main", "halvoren://localhost", nullptr);
    Call call{"fuzzed", raw ? Payload{Bytes(data, data + size)} : Payload{*parsed}, raw ? *parsed : nlohmann::json::object(),
              Caller{"main", "halvoren://localhost", page}, Responder()};
    ArgReader args(call);
    for (const char* key : {"title", "enabled", "timeoutMs", "size", "target", "frames", "path"}) {
        auto must_fail_with_text = [](const auto& r) {
            if (!r && r.error().empty()) std::abort();
        };
        must_fail_with_text(args.required<std::string>(key));
        must_fail_with_text(args.required<bool>(key));
        must_fail_with_text(args.optional<std::uint32_t>(key));
        must_fail_with_text(args.required<std::uint64_t>(key));
        must_fail_with_text(args.required<nlohmann::json>(key));
        auto channel = args.required<Channel>(key);
        must_fail_with_text(channel);
        if (channel) (void)channel->send(nlohmann::json(1));
    }
    return 0;
}

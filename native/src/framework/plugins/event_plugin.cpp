/*
 * Gives out listener numbers and passes the page's events on to the event hub. Each command runs
 * on the main thread and checks the event name before it does anything else. Only the two emit
 * commands touch the hub; listen and unlisten answer without it.
 */
#include "framework/plugins/event_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"

#include <atomic>

namespace halvoren::framework::plugins {

using bridge::ArgReader;

namespace {
// Event names are plain words so that they can never be mistaken for anything else.
std::expected<std::string, std::string> event_name(const Call& call) {
    auto name = ArgReader(call).required<std::string>("event");
    if (!name) return name;
    // The empty name needs its own test, since the character search finds nothing wrong in it.
    // "file:done/1" passes, "file done" is refused for its space.
    bool valid = !name->empty() && name->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-/:_") == std::string::npos;
    if (!valid) return std::unexpected("invalid event name " + *name);
    return name;
}
}  // namespace

EventPlugin::EventPlugin(bridge::CommandRouter& router, std::shared_ptr<bridge::EventHub> events) {
    // One counter serves all event names, so two listeners get different numbers even for
    // different events. The first number is 1.
    auto next_id = std::make_shared<std::atomic<std::uint64_t>>(1);
    add_on_main(router, "event", "listen", [next_id](const Call& call) -> Answer {
        if (auto name = event_name(call); !name) return std::unexpected(name.error());
        return nlohmann::json(next_id->fetch_add(1));
    });
    // Only the name is checked; no state is kept here that would have to be undone.
    add_on_main(router, "event", "unlisten", [](const Call& call) -> Answer {
        if (auto name = event_name(call); !name) return std::unexpected(name.error());
        return nlohmann::json(nullptr);
    });
    add_on_main(router, "event", "emit", [events](const Call& call) -> Answer {
        auto name = event_name(call);
        if (!name) return std::unexpected(name.error());
        auto payload = ArgReader(call).optional<nlohmann::json>("payload");
        if (!payload) return std::unexpected(payload.error());
        // A call without a payload is sent on as null rather than refused.
        events->emit(*name, payload->value_or(nullptr));
        return nlohmann::json(nullptr);
    });
    add_on_main(router, "event", "emit_to", [events](const Call& call) -> Answer {
        ArgReader args(call);
        auto name = event_name(call);
        if (!name) return std::unexpected(name.error());
        auto target = args.required<std::string>("target");
        if (!target) return std::unexpected(target.error());
        auto payload = args.optional<nlohmann::json>("payload");
        if (!payload) return std::unexpected(payload.error());
        events->emit_to(*target, *name, payload->value_or(nullptr));
        return nlohmann::json(nullptr);
    });
}

}  // namespace halvoren::framework::plugins

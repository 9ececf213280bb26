#pragma once
// What the call leg needs of the page: events to every listener, and the call's frames channel.
// The command bridge adapts its own event and channel types to these.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace halvoren::call_leg {

inline constexpr std::string_view participants_event = "call-leg-participants";
inline constexpr std::string_view state_event = "call-leg-state";
inline constexpr std::string_view quality_event = "call-leg-quality";

// Called from any thread, the main thread included, often with the leg's slot lock held:
// an implementation queues the event and returns at once, never waiting on the main thread.
// A delivery that fails is dropped silently.
class Emitter {
public:
    virtual ~Emitter() = default;
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// The page's raw-bytes frames channel of one call; each message is one TileFrame.
// Thread-safe and non-blocking; a failed send is dropped silently.
class FramesSink {
public:
    virtual ~FramesSink() = default;
    virtual void send(std::vector<std::uint8_t> message) = 0;
};

}  // namespace halvoren::call_leg

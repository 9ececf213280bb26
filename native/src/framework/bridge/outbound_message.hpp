#pragma once
// One message from native code to a page: a channel message (JSON text or raw bytes) or an event.
#include "framework/bridge/payload.hpp"

#include <cstdint>
#include <string>

namespace halvoren::framework::bridge {

enum class OutboundKind : std::uint8_t { ChannelJson = 1, ChannelBytes = 2, Event = 3 };

struct OutboundMessage {
    OutboundKind kind;
    std::uint32_t channel = 0;  // channel messages only
    std::string event;          // events only
    Bytes data;                 // JSON text or raw bytes
    // Raw-bytes messages only: a newer message of the same channel and key replaces this one while
    // it waits in the queue (a picture of which only the latest matters). Never sent to the page.
    std::string latest_key;

    static OutboundMessage channel_json(std::uint32_t id, const nlohmann::json& value);
    static OutboundMessage channel_bytes(std::uint32_t id, Bytes bytes);
    static OutboundMessage channel_latest(std::uint32_t id, std::string key, Bytes bytes);
    static OutboundMessage event_json(std::string name, const nlohmann::json& payload);
};

}  // namespace halvoren::framework::bridge

/*
 * Builds the messages native code queues for a page; JSON is written out as text here, so what
 * waits in the queue is plain bytes whatever the kind.
 */
#include "framework/bridge/outbound_message.hpp"

#include "framework/bridge/json_text.hpp"

namespace halvoren::framework::bridge {

namespace {
Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
}  // namespace

OutboundMessage OutboundMessage::channel_json(std::uint32_t id, const nlohmann::json& value) {
    return {OutboundKind::ChannelJson, id, {}, to_bytes(json_text(value))};
}

OutboundMessage OutboundMessage::channel_bytes(std::uint32_t id, Bytes bytes) {
    return {OutboundKind::ChannelBytes, id, {}, std::move(bytes)};
}

// The kind stays ChannelBytes, since the key matters only while queued; with an empty key nothing
// is ever replaced.
OutboundMessage OutboundMessage::channel_latest(std::uint32_t id, std::string key, Bytes bytes) {
    return {OutboundKind::ChannelBytes, id, {}, std::move(bytes), std::move(key)};
}

OutboundMessage OutboundMessage::event_json(std::string name, const nlohmann::json& payload) {
    return {OutboundKind::Event, 0, std::move(name), to_bytes(json_text(payload))};
}

}  // namespace halvoren::framework::bridge

#pragma once
// The wire form of a batch of outbound messages, pulled by the page in one answer. Each record is
// kind (u8), channel id (u32), event-name length (u32) and name, data length (u32) and data; all
// integers little-endian. Raw bytes stay raw: the page views them without copying or decoding.
#include "framework/bridge/outbound_message.hpp"

#include <deque>
#include <expected>
#include <span>
#include <vector>

namespace halvoren::framework::bridge {

std::size_t encoded_size(const OutboundMessage& m);
void encode_batch(const std::deque<OutboundMessage>& messages, Bytes& out);
// The inverse, for tests and tools.
std::expected<std::vector<OutboundMessage>, std::string> decode_batch(std::span<const std::uint8_t> data);

}  // namespace halvoren::framework::bridge

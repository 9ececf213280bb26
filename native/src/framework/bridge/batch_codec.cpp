/*
 * Packs outbound messages into one contiguous buffer and unpacks them again. Encoding measures
 * first and then writes through a moving pointer, so encoded_size and the writing loop must agree
 * on the layout byte for byte. Decoding checks the remaining length before each read.
 */
#include "framework/bridge/batch_codec.hpp"

#include <cstring>

namespace halvoren::framework::bridge {

namespace {
// Kind, channel, name length and data length: 13 bytes. An event "ab" with 3 data bytes takes 18.
constexpr std::size_t header_size = 1 + 4 + 4 + 4;

void put_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
    // would reach the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
}  // namespace

std::size_t encoded_size(const OutboundMessage& m) { return header_size + m.event.size() + m.data.size(); }

void encode_batch(const std::deque<OutboundMessage>& messages, Bytes& out) {
    std::size_t total = 0;
    for (const auto& m : messages) total += encoded_size(m);
    out.resize(total);
    std::uint8_t* p = out.data();
    for (const auto& m : messages) {
        *p++ = static_cast<std::uint8_t>(m.kind);
        put_u32(p, m.channel);
        put_u32(p + 4, static_cast<std::uint32_t>(m.event.size()));
        p += 8;
        if (!m.event.empty()) std::memcpy(p, m.event.data(), m.event.size());
        p += m.event.size();
        put_u32(p, static_cast<std::uint32_t>(m.data.size()));
        p += 4;
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!m.data.empty()) std::memcpy(p, m.data.data(), m.data.size());
        p += m.data.size();
    }
}

std::expected<std::vector<OutboundMessage>, std::string> decode_batch(std::span<const std::uint8_t> data) {
    std::vector<OutboundMessage> out;
    std::size_t at = 0;
    auto truncated = [] { return std::unexpected(std::string("truncated batch")); };
    while (at < data.size()) {
        if (data.size() - at < 9) return truncated();
        OutboundMessage m{static_cast<OutboundKind>(data[at]), get_u32(&data[at + 1]), {}, {}};
        std::uint32_t name_len = get_u32(&data[at + 5]);
        at += 9;
        // Covers the name and the data length after it, added in size_t so that a huge name_len
        // does not wrap in 32 bits.
        if (data.size() - at < std::size_t(name_len) + 4) return truncated();
        m.event.assign(reinterpret_cast<const char*>(&data[at]), name_len);
        at += name_len;
        std::uint32_t len = get_u32(&data[at]);
        at += 4;
        if (data.size() - at < len) return truncated();
        m.data.assign(data.begin() + at, data.begin() + at + len);
        at += len;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace halvoren::framework::bridge

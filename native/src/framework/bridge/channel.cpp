/*
 * Wraps each value in an outbound message tagged with the channel's id and hands it to the page
 * link. The three send forms differ only in the message they build; push() does the delivery and
 * words the failures.
 */
#include "framework/bridge/channel.hpp"

namespace halvoren::framework::bridge {

std::expected<void, std::string> Channel::send(const nlohmann::json& value) const {
    return push(OutboundMessage::channel_json(id_, value));
}

std::expected<void, std::string> Channel::send_bytes(Bytes bytes) const {
    return push(OutboundMessage::channel_bytes(id_, std::move(bytes)));
}

std::expected<void, std::string> Channel::send_latest(std::string key, Bytes bytes) const {
    return push(OutboundMessage::channel_latest(id_, std::move(key), std::move(bytes)));
}

std::expected<void, std::string> Channel::push(OutboundMessage m) const {
    // The channel does not keep its page alive; this lock does so just for the length of the push.
    auto page = page_.lock();
    if (!page) return std::unexpected("channel " + std::to_string(id_) + " is closed: the page was reloaded or closed");
    auto sent = page->push(std::move(m));
    if (!sent) return std::unexpected("channel " + std::to_string(id_) + " is closed: " + sent.error());
    return {};
}

}  // namespace halvoren::framework::bridge

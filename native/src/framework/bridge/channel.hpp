#pragma once
// A page callback passed inside a command's arguments. Native code sends it JSON values or raw bytes
// from any thread; one channel's messages reach the page in the order sent. Copies share the channel.
#include "framework/bridge/page_link.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace halvoren::framework::bridge {

class Channel {
public:
    Channel(std::weak_ptr<PageLink> page, std::uint32_t id) : page_(std::move(page)), id_(id) {}

    std::uint32_t id() const { return id_; }

    // Fails with a text once the page that made the channel is gone.
    std::expected<void, std::string> send(const nlohmann::json& value) const;
    std::expected<void, std::string> send_bytes(Bytes bytes) const;
    // Raw bytes of which only the latest per key matters: one still queued for the page is replaced.
    std::expected<void, std::string> send_latest(std::string key, Bytes bytes) const;

private:
    std::expected<void, std::string> push(OutboundMessage m) const;

    std::weak_ptr<PageLink> page_;
    std::uint32_t id_;
};

}  // namespace halvoren::framework::bridge

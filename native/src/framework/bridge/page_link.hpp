#pragma once
// One loaded page as the native side sees it: its window, the queue of messages waiting for the page
// to pull them, and raw answers waiting to be fetched. A reload closes the link; the next document
// gets a fresh one, so nothing meant for the old page reaches the new one.
#include "framework/bridge/outbound_message.hpp"

#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace halvoren::framework::bridge {

class PageLink {
public:
    // Called (from any thread) when the queue turns from drained to pending; it must only post work.
    using Wake = std::function<void()>;

    static constexpr std::size_t default_queue_limit = 256u << 20;

    PageLink(std::string window_label, std::string origin, Wake wake,
             std::size_t queue_limit = default_queue_limit);

    const std::string& window_label() const { return window_label_; }
    const std::string& origin() const { return origin_; }

    // Any thread. Fails when the page is gone. Events are always queued; a channel message fails
    // when the queue is over its limit, except one that replaces a queued message of its key.
    std::expected<void, std::string> push(OutboundMessage message);

    // The queued messages in order, encoded as one batch of about max_bytes at most (a larger single
    // message goes alone). What stays queued wakes the page again.
    static constexpr std::size_t default_batch_bytes = 1u << 20;
    Bytes take_batch(std::size_t max_bytes = default_batch_bytes);

    // Raw answers of JSON calls wait here until the page fetches them by token.
    std::uint64_t stash_answer(Bytes bytes);
    std::optional<Bytes> take_answer(std::uint64_t token);

    void close();
    bool closed() const;

private:
    std::string window_label_;
    std::string origin_;
    Wake wake_;
    std::size_t queue_limit_;
    mutable std::mutex mutex_;
    std::deque<OutboundMessage> queue_;
    // The queued message of each (channel, latest key); deque elements stay put on push and pop at the ends.
    std::map<std::pair<std::uint32_t, std::string>, OutboundMessage*> latest_;
    std::size_t queued_bytes_ = 0;
    bool wake_pending_ = false;
    bool closed_ = false;
    std::uint64_t next_token_ = 1;
    std::map<std::uint64_t, Bytes> answers_;
};

}  // namespace halvoren::framework::bridge

/*
 * Holds what native threads have for one page until the page side takes it. push queues a message
 * and fires the wake only when none is outstanding; take_batch drains the queue from the front and
 * re-arms or repeats the wake; answers travel apart from the queue, under tokens. One mutex guards
 * all changing state, and close empties it for good.
 */
#include "framework/bridge/page_link.hpp"

#include "framework/bridge/batch_codec.hpp"

namespace halvoren::framework::bridge {

PageLink::PageLink(std::string window_label, std::string origin, Wake wake, std::size_t queue_limit)
    : window_label_(std::move(window_label)), origin_(std::move(origin)), wake_(std::move(wake)),
      queue_limit_(queue_limit) {}

std::expected<void, std::string> PageLink::push(OutboundMessage message) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return std::unexpected(std::string("the page was reloaded or closed"));
        const std::size_t size = encoded_size(message);
        if (!message.latest_key.empty()) {
            auto found = latest_.find({message.channel, message.latest_key});
            if (found != latest_.end()) {
                // The page has not read the older one yet: it never will.
                queued_bytes_ = queued_bytes_ - encoded_size(*found->second) + size;
                // Only the data is swapped: the message keeps its place in the queue, and no new
                // wake is needed, as one is outstanding whenever the queue holds something.
                found->second->data = std::move(message.data);
                return {};
            }
        }
        // Events are small and a page must see every one; only channel traffic is bounded.
        if (message.kind != OutboundKind::Event && queued_bytes_ + size > queue_limit_)
            return std::unexpected(std::string("the page is not reading its messages; message dropped"));
        queued_bytes_ += size;
        queue_.push_back(std::move(message));
        if (!queue_.back().latest_key.empty()) latest_[{queue_.back().channel, queue_.back().latest_key}] = &queue_.back();
        if (!wake_pending_) wake = wake_pending_ = true;
    }
    // Called after the lock is released, so a wake that comes back into this link cannot deadlock.
    if (wake && wake_) wake_();
    return {};
}

Bytes PageLink::take_batch(std::size_t max_bytes) {
    std::deque<OutboundMessage> taken;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        std::size_t size = 0;
        // The first message goes whatever its size. With max_bytes 100 and sizes 60, 30 and 20,
        // the first two go (90) and the third waits.
        while (!queue_.empty() && (taken.empty() || size + encoded_size(queue_.front()) <= max_bytes)) {
            size += encoded_size(queue_.front());
            // Must precede the move and the pop: the key is read from the message, and latest_
            // would otherwise point at a slot that is gone.
            if (!queue_.front().latest_key.empty()) latest_.erase({queue_.front().channel, queue_.front().latest_key});
            taken.push_back(std::move(queue_.front()));
            queue_.pop_front();
        }
        queued_bytes_ -= size;
        more = !queue_.empty();
        wake_pending_ = more;
    }
    if (more && wake_) wake_();
    Bytes out;
    encode_batch(taken, out);
    return out;
}

std::uint64_t PageLink::stash_answer(Bytes bytes) {
    std::lock_guard lock(mutex_);
    std::uint64_t token = next_token_++;
    // A closed link still hands out a token, but take_answer finds nothing under it.
    if (!closed_) answers_.emplace(token, std::move(bytes));
    return token;
}

std::optional<Bytes> PageLink::take_answer(std::uint64_t token) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(token);
    if (it == answers_.end()) return std::nullopt;
    Bytes out = std::move(it->second);
    answers_.erase(it);
    return out;
}

void PageLink::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    queue_.clear();
    latest_.clear();
    answers_.clear();
    queued_bytes_ = 0;
}

bool PageLink::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace halvoren::framework::bridge

/*
 * Keeps a shared cancel flag for each running download, under one lock. A cancel that comes before
 * its start is remembered, and the next start with that id returns a flag already set.
 */
#include "framework/plugins/download_cancels.hpp"

#include <algorithm>

namespace halvoren::framework::plugins {

DownloadCancels::Flag DownloadCancels::start(std::uint64_t id) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(lock_);
    if (auto early = std::ranges::find(early_, id); early != early_.end()) {
        early_.erase(early);
        flag->store(true);
    }
    running_.emplace(id, flag);
    return flag;
}

void DownloadCancels::finish(std::uint64_t id, const Flag& flag) {
    std::lock_guard guard(lock_);
    auto [from, to] = running_.equal_range(id);
    for (auto it = from; it != to; ++it) {
        // Several downloads may share an id, so the entry is matched by its flag pointer.
        if (it->second != flag) continue;
        running_.erase(it);
        return;
    }
}

void DownloadCancels::cancel(std::uint64_t id) {
    std::lock_guard guard(lock_);
    auto [from, to] = running_.equal_range(id);
    if (from == to) {
        early_.push_back(id);
        // The list is bounded; the oldest early cancel is forgotten first.
        if (early_.size() > remembered_early) early_.pop_front();
        return;
    }
    for (auto it = from; it != to; ++it) it->second->store(true);
}

}  // namespace halvoren::framework::plugins

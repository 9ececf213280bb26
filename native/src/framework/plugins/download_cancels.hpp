#pragma once
// The downloads the page may still stop, by the id it gave each one. A cancel can overtake the start
// of its download on the way in, so an id cancelled before it runs is remembered (a bounded number).
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace halvoren::framework::plugins {

class DownloadCancels {
public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    // Registers a running download; its flag is already set when a cancel came first.
    Flag start(std::uint64_t id);
    void finish(std::uint64_t id, const Flag& flag);
    void cancel(std::uint64_t id);

    static constexpr std::size_t remembered_early = 64;

private:
    std::mutex lock_;
    std::multimap<std::uint64_t, Flag> running_;
    std::deque<std::uint64_t> early_;
};

}  // namespace halvoren::framework::plugins

#pragma once
// Bounds the raw call bytes held at once across all calls: each call holds its share until it is
// answered, and a body that would pass the bound is refused instead of waiting. Any thread.
#include <cstddef>
#include <memory>
#include <mutex>

namespace halvoren::framework::bridge {

class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
public:
    explicit ByteBudget(std::size_t limit) : limit_(limit) {}

    class Hold {
    public:
        explicit Hold(std::shared_ptr<ByteBudget> budget) : budget_(std::move(budget)) {}
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        // False, holding nothing more, when the bound would be passed.
        bool grow(std::size_t bytes);

    private:
        std::shared_ptr<ByteBudget> budget_;
        std::size_t held_ = 0;
    };

    std::unique_ptr<Hold> hold() { return std::make_unique<Hold>(shared_from_this()); }
    std::size_t limit() const { return limit_; }
    std::size_t in_use() const;

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::size_t used_ = 0;
};

}  // namespace halvoren::framework::bridge

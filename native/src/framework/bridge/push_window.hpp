#pragma once
// How many pushed batches may wait in the web process at once. A batch's round trip (taken, handed
// over, answered) is long against a camera's frame interval: with one batch out, a source's newer
// pictures replace one another in the queue meanwhile and most never reach the page. A few out at
// once keep the page fed, while what is held stays bounded by the window times the batch size.
// The web process hands batches over in the order they were sent, so events keep their order.
#include <cstddef>
#include <cstdint>

namespace halvoren::framework::bridge {

class PushWindow {
public:
    static constexpr std::size_t default_size = 4;

    explicit PushWindow(std::size_t size = default_size) : size_(size) {}

    bool full() const { return out_ >= size_; }
    std::size_t out() const { return out_; }

    // Takes a place for a batch about to be sent; the answer hands back the returned ticket.
    std::uint64_t send() {
        ++out_;
        return generation_;
    }
    // The batch of this ticket was taken (or not sent after all). A batch sent to an earlier
    // document frees no place of the current one.
    void taken(std::uint64_t ticket) {
        if (ticket == generation_ && out_ > 0) --out_;
    }
    // A new document: batches still out belong to the old one.
    void renew() {
        ++generation_;
        out_ = 0;
    }

private:
    std::size_t size_;
    std::size_t out_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace halvoren::framework::bridge

#pragma once
// Raw bodies that come in parts: the page opens one with its size, sends its parts in order, then names
// it in its call. Each goes straight into a private temporary file, counted at its full size against the
// bound on bytes held by all calls from its opening until its call is answered; a page that is gone
// leaves nothing behind. Main thread.
#include "framework/bridge/body_file.hpp"
#include "framework/bridge/byte_budget.hpp"
#include "framework/bridge/page_link.hpp"
#include "framework/bridge/payload.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace halvoren::framework::bridge {

class PartedBodies {
public:
    // A body that has all its parts, with the hold on its bytes.
    struct Whole {
        std::shared_ptr<BodyFile> file;
        std::shared_ptr<ByteBudget::Hold> hold;
    };

    static constexpr std::size_t most_open = 64;

    // The files are made in directory.
    PartedBodies(std::size_t body_limit, std::shared_ptr<ByteBudget> in_flight, std::filesystem::path directory)
        : body_limit_(body_limit), in_flight_(std::move(in_flight)), directory_(std::move(directory)) {}

    // The new body's id.
    std::expected<std::uint64_t, std::string> open(const std::shared_ptr<PageLink>& page, std::size_t size);
    // Where the next part goes and how many bytes it may hold; null when page opened no such body.
    BodyFile* receiving(const std::shared_ptr<PageLink>& page, std::uint64_t id, std::size_t& room);
    std::expected<Whole, std::string> take(const std::shared_ptr<PageLink>& page, std::uint64_t id);
    void drop(std::uint64_t id) { open_.erase(id); }
    std::size_t count() const { return open_.size(); }

private:
    struct Open {
        std::weak_ptr<PageLink> page;
        std::size_t size;
        Whole body;
    };
    Open* find(const std::shared_ptr<PageLink>& page, std::uint64_t id);

    std::size_t body_limit_;
    std::shared_ptr<ByteBudget> in_flight_;
    std::filesystem::path directory_;
    std::map<std::uint64_t, Open> open_;
    std::uint64_t next_id_ = 1;
};

std::string body_too_large(std::size_t limit);

}  // namespace halvoren::framework::bridge

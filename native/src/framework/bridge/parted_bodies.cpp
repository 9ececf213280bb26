/*
 * Tracks bodies that arrive in parts, from open through receiving to take or drop. An id works in
 * receiving and take only for the page that opened it, and each entry keeps its file and its hold
 * on the shared byte budget until take hands both to the caller.
 */
#include "framework/bridge/parted_bodies.hpp"

namespace halvoren::framework::bridge {

std::string body_too_large(std::size_t limit) {
    return "call refused: the body is above the limit of " + std::to_string(limit) + " bytes";
}

std::expected<std::uint64_t, std::string> PartedBodies::open(const std::shared_ptr<PageLink>& page, std::size_t size) {
    // Entries of dead or closed pages go first, so they do not count towards most_open.
    std::erase_if(open_, [](const auto& entry) {
        auto owner = entry.second.page.lock();
        return !owner || owner->closed();
    });
    if (size > body_limit_) return std::unexpected(body_too_large(body_limit_));
    if (open_.size() >= most_open) return std::unexpected(std::string("call refused: too many bodies are on their way at once"));
    auto hold = std::shared_ptr<ByteBudget::Hold>(in_flight_->hold());
    // The full size is claimed before the file is made, so a body over the budget creates none.
    if (!hold->grow(size))
        return std::unexpected(std::string("call refused: other calls hold too many bytes; try again when they are answered"));
    auto file = BodyFile::create(directory_);
    if (!file) return std::unexpected(file.error());
    const std::uint64_t id = next_id_++;
    open_.emplace(id, Open{page, size, Whole{std::move(*file), std::move(hold)}});
    return id;
}

PartedBodies::Open* PartedBodies::find(const std::shared_ptr<PageLink>& page, std::uint64_t id) {
    auto it = open_.find(id);
    if (it == open_.end() || it->second.page.lock() != page) return nullptr;
    return &it->second;
}

BodyFile* PartedBodies::receiving(const std::shared_ptr<PageLink>& page, std::uint64_t id, std::size_t& room) {
    Open* body = find(page, id);
    if (!body) return nullptr;
    // Opened with 10 bytes and 8 written, room is 2; writing past room would break the match that
    // take requires.
    room = body->size - body->body.file->size();
    return body->body.file.get();
}

std::expected<PartedBodies::Whole, std::string> PartedBodies::take(const std::shared_ptr<PageLink>& page, std::uint64_t id) {
    Open* body = find(page, id);
    if (!body) return std::unexpected(std::string("call refused: no body was opened under this id"));
    // Read before the move empties the entry, which in turn comes before the erase frees it; an
    // incomplete body loses its entry too.
    const bool whole = body->body.file->size() == body->size;
    Whole out = std::move(body->body);
    open_.erase(id);
    if (!whole) return std::unexpected(std::string("call refused: the body's parts did not all arrive"));
    return out;
}

}  // namespace halvoren::framework::bridge

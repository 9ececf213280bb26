/*
 * Sends events to pages it knows only by weak pointers, so being listed here does not keep a page
 * alive. Each emit first collects the live pages under the mutex, then pushes after releasing it,
 * so a slow push does not block attach().
 */
#include "framework/bridge/event_hub.hpp"

#include <algorithm>

namespace halvoren::framework::bridge {

void EventHub::attach(const std::shared_ptr<PageLink>& page) {
    std::lock_guard lock(mutex_);
    pages_.push_back(page);
}

std::vector<std::shared_ptr<PageLink>> EventHub::live_pages() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<PageLink>> live;
    // Pages that are gone or closed are dropped from the list in the same pass, which keeps it
    // from growing with every reload.
    std::erase_if(pages_, [&](const std::weak_ptr<PageLink>& w) {
        auto p = w.lock();
        if (!p || p->closed()) return true;
        live.push_back(std::move(p));
        return false;
    });
    return live;
}

void EventHub::emit(const std::string& name, const nlohmann::json& payload) {
    for (auto& page : live_pages()) (void)page->push(OutboundMessage::event_json(name, payload));
}

void EventHub::emit_to(const std::string& window_label, const std::string& name, const nlohmann::json& payload) {
    for (auto& page : live_pages())
        if (page->window_label() == window_label) (void)page->push(OutboundMessage::event_json(name, payload));
}

}  // namespace halvoren::framework::bridge

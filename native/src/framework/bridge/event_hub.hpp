#pragma once
// Native events to pages: every live page gets each event, and the page hands it to every listener
// of that name. Any thread.
#include "framework/bridge/page_link.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace halvoren::framework::bridge {

class EventHub {
public:
    void attach(const std::shared_ptr<PageLink>& page);

    void emit(const std::string& name, const nlohmann::json& payload);
    // Only the pages of one window.
    void emit_to(const std::string& window_label, const std::string& name, const nlohmann::json& payload);

private:
    std::vector<std::shared_ptr<PageLink>> live_pages();

    std::mutex mutex_;
    std::vector<std::weak_ptr<PageLink>> pages_;
};

}  // namespace halvoren::framework::bridge

#pragma once
// Page-side events: listen and unlisten keep the page's own bookkeeping; emit reaches every page's
// listeners of the name, emit_to those of one window.
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/event_hub.hpp"
#include "framework/plugin.hpp"

#include <memory>

namespace halvoren::framework::plugins {

class EventPlugin : public Plugin {
public:
    EventPlugin(bridge::CommandRouter& router, std::shared_ptr<bridge::EventHub> events);
};

}  // namespace halvoren::framework::plugins

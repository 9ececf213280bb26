#include "framework/bridge/bridge_plugin.hpp"

namespace halvoren::framework::bridge {

BridgePlugin::BridgePlugin(std::shared_ptr<CommandRouter> router, std::shared_ptr<EventHub> events,
                           BridgeLimits limits)
    : pages_(std::make_shared<PageRegistry>(std::move(events))),
      calls_(router, pages_, limits.message_bytes),
      ipc_(router, pages_, limits.body_bytes) {}

void BridgePlugin::attach_view(WebKitWebView* view, const std::string& window_label) {
    pages_->track(view, window_label);
    calls_.attach(view);
}

}  // namespace halvoren::framework::bridge

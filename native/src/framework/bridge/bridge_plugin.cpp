/*
 * Wires the bridge's parts together around one shared page registry. attach_context() serves a
 * whole web context and attach_view() each view in it; calls then arrive through script messages
 * or the ipc scheme and end at the same router.
 */
#include "framework/bridge/bridge_plugin.hpp"

#include "framework/bridge/web_extension_directory.hpp"

namespace halvoren::framework::bridge {

// pages_ is declared before calls_ and ipc_, so it is already built when they copy it; moving it
// below them would hand them an unset pointer.
BridgePlugin::BridgePlugin(std::shared_ptr<CommandRouter> router, std::shared_ptr<EventHub> events,
                           BridgeOptions limits)
    : pages_(std::make_shared<PageRegistry>(std::move(events))),
      calls_(router, pages_, limits.message_bytes, limits.body_bytes, limits.body_part_bytes),
      ipc_(router, pages_, limits.body_bytes, std::make_shared<ByteBudget>(limits.bytes_in_flight), limits.body_directory),
      push_batches_(limits.push_batches) {}

void BridgePlugin::attach_context(WebKitWebContext* context) {
    ipc_.register_on(context);
    // Without the extension, batches still reach the page: it pulls them over the ipc scheme.
    if (auto dir = push_batches_ ? find_web_extension_directory() : std::string(); !dir.empty()) {
        webkit_web_context_set_web_extensions_directory(context, dir.c_str());
        pages_->set_push(true);
    }
}

void BridgePlugin::attach_view(WebKitWebView* view, const std::string& window_label) {
    // Tracking comes first, so the registry knows the view when its key is asked for.
    pages_->track(view, window_label);
    calls_.attach(view, pages_->key(view));
}

}  // namespace halvoren::framework::bridge

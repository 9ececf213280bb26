#pragma once
// The command bridge as a framework plugin: the ipc scheme on the web context, and on each web view
// the page script, the call handler and the page tracking.
#include "framework/bridge/call_envelope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/event_hub.hpp"
#include "framework/bridge/ipc_scheme.hpp"
#include "framework/bridge/page_registry.hpp"
#include "framework/bridge/script_calls.hpp"
#include "framework/plugin.hpp"

#include <glib.h>

#include <filesystem>
#include <memory>

namespace halvoren::framework::bridge {

struct BridgeOptions {
    std::size_t message_bytes = default_message_limit;  // JSON call messages
    std::size_t body_bytes = 256u << 20;                  // one raw call body
    bool push_batches = true;  // through the web-process extension when it is installed; else the page pulls
    std::size_t bytes_in_flight = 512u << 20;  // raw call bodies of all calls not yet answered
    std::size_t body_part_bytes = 4u << 20;    // a larger raw body goes in parts of this size, into a file
    std::filesystem::path body_directory = g_get_tmp_dir();  // where those files are made
};

class BridgePlugin : public Plugin {
public:
    BridgePlugin(std::shared_ptr<CommandRouter> router, std::shared_ptr<EventHub> events, BridgeOptions limits = {});

    void on_web_context(Application&, WebKitWebContext* context) override { attach_context(context); }
    void on_web_view(Application&, WebKitWebView* view, const std::string& label) override { attach_view(view, label); }

    // The same without an application, for tools and tests. Main thread.
    void attach_context(WebKitWebContext* context);
    void attach_view(WebKitWebView* view, const std::string& window_label);

private:
    std::shared_ptr<PageRegistry> pages_;
    ScriptCalls calls_;
    IpcScheme ipc_;
    bool push_batches_;
};

}  // namespace halvoren::framework::bridge

#pragma once
// Calls that arrive through the page's script message handler: a JSON text {"cmd", "key", "args"} in,
// one reply text out. A call without the view's key came from a frame, not from the transport. Main
// thread.
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/page_registry.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace halvoren::framework::bridge {

class ScriptCalls {
public:
    ScriptCalls(std::shared_ptr<CommandRouter> router, std::shared_ptr<PageRegistry> pages,
                std::size_t message_limit, std::size_t body_limit, std::size_t body_part)
        : router_(std::move(router)), pages_(std::move(pages)), message_limit_(message_limit), body_limit_(body_limit),
          body_part_(body_part) {}

    // Injects the transport, holding key, into the view's top frame.
    void attach(WebKitWebView* view, const std::string& key);

private:
    struct Binding {
        ScriptCalls* self;
        WebKitWebView* view;
    };
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer binding);
    void handle(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);

    std::shared_ptr<CommandRouter> router_;
    std::shared_ptr<PageRegistry> pages_;
    std::size_t message_limit_;
    std::size_t body_limit_;
    std::size_t body_part_;
};

}  // namespace halvoren::framework::bridge

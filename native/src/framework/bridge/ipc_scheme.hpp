#pragma once
// The "ipc" scheme: raw-body calls (POST /call?cmd=NAME[&args=JSON]), raw answers of JSON calls
// (GET /answer/TOKEN) and the pull of queued channel messages and events (GET /pull). Main thread.
#include "framework/bridge/byte_budget.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/page_registry.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace halvoren::framework::bridge {

class IpcScheme {
public:
    IpcScheme(std::shared_ptr<CommandRouter> router, std::shared_ptr<PageRegistry> pages, std::size_t body_limit,
              std::shared_ptr<ByteBudget> in_flight)
        : router_(std::move(router)), pages_(std::move(pages)), body_limit_(body_limit), in_flight_(std::move(in_flight)) {}

    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void handle(WebKitURISchemeRequest* request);
    void handle_call(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page, const std::string& origin);

    std::shared_ptr<CommandRouter> router_;
    std::shared_ptr<PageRegistry> pages_;
    std::size_t body_limit_;
    std::shared_ptr<ByteBudget> in_flight_;
};

}  // namespace halvoren::framework::bridge

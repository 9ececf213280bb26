#pragma once
// The "ipc" scheme: raw-body calls (POST /call?cmd=NAME[&args=JSON][&body=ID]), large bodies in parts
// (POST /body?size=N answers the ID; POST /body/ID appends a part; DELETE /body/ID gives it up), raw
// answers of JSON calls (GET /answer/TOKEN) and the pull of queued channel messages and events
// (GET /pull). Main thread.
#include "framework/bridge/byte_budget.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/bridge/page_registry.hpp"
#include "framework/bridge/parted_bodies.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

namespace halvoren::framework::bridge {

class IpcScheme {
public:
    IpcScheme(std::shared_ptr<CommandRouter> router, std::shared_ptr<PageRegistry> pages, std::size_t body_limit,
              std::shared_ptr<ByteBudget> in_flight, std::filesystem::path body_directory)
        : router_(std::move(router)), pages_(std::move(pages)), body_limit_(body_limit), in_flight_(in_flight),
          parted_(body_limit, std::move(in_flight), std::move(body_directory)) {}

    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void handle(WebKitURISchemeRequest* request);
    void handle_call(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page, const std::string& origin);
    void open_body(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page, const std::string& origin);
    void receive_part(WebKitURISchemeRequest* request, const std::shared_ptr<PageLink>& page, const std::string& origin,
                      std::optional<std::uint64_t> id);

    std::shared_ptr<CommandRouter> router_;
    std::shared_ptr<PageRegistry> pages_;
    std::size_t body_limit_;
    std::shared_ptr<ByteBudget> in_flight_;
    PartedBodies parted_;
};

}  // namespace halvoren::framework::bridge

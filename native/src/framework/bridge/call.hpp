#pragma once
// One command call from a page: its name, its body (a JSON argument object or raw bytes), who called,
// and where its one answer goes.
#include "framework/bridge/page_link.hpp"
#include "framework/bridge/responder.hpp"

#include <memory>
#include <string>

namespace halvoren::framework::bridge {

struct Caller {
    std::string window_label;
    std::string origin;  // scheme://host of the calling page
    std::shared_ptr<PageLink> page;
};

struct Call {
    std::string name;
    Payload body;       // JSON arguments, or raw bytes
    nlohmann::json args; // arguments that travel beside a raw body (empty object otherwise)
    Caller caller;
    Responder responder;

    // The argument object: the JSON body, or the side arguments of a raw body.
    const nlohmann::json& arguments() const;
};

}  // namespace halvoren::framework::bridge

/*
 * Decides who answers a call: the access check may refuse it, the dispatcher may take it, and what
 * is left goes to the handler table or fails.
 */
#include "framework/bridge/command_router.hpp"

namespace halvoren::framework::bridge {

void CommandRouter::dispatch(Call call) const {
    // Every call passes the check first, the program's own commands included.
    if (!access_check_) return call.responder.fail("Command " + call.name + " not allowed by ACL");
    if (auto allowed = access_check_(call); !allowed) return call.responder.fail(allowed.error());
    if (dispatcher_ && dispatcher_(call)) return;
    // Only prefixed names are looked up, so a handler added under a plain name is never reached
    // from here.
    if (call.name.starts_with("plugin:")) {
        auto it = handlers_.find(call.name);
        if (it == handlers_.end()) return call.responder.fail("Command " + call.name + " is not supported by this program");
        return it->second(std::move(call));
    }
    call.responder.fail("Command " + call.name + " not found");
}

}  // namespace halvoren::framework::bridge

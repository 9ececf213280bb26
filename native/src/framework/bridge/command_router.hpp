#pragma once
// The table from command name to handler. Every call passes the access check first (no check set:
// every call is refused); program commands are then offered to the dispatcher, and framework
// commands ("plugin:" + plugin + "|" + command) go to their handler.
#include "framework/bridge/call.hpp"

#include <expected>
#include <functional>
#include <string>
#include <unordered_map>

namespace halvoren::framework::bridge {

class CommandRouter {
public:
    using Handler = std::function<void(Call)>;
    // Answers whether it took the call; a call it did not take is left untouched.
    using Dispatcher = std::function<bool(Call&)>;
    using AccessCheck = std::function<std::expected<void, std::string>(const Call&)>;

    void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
    void set_access_check(AccessCheck check) { access_check_ = std::move(check); }
    void add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }
    // Whether a framework command of this name was added.
    bool handles(const std::string& name) const { return handlers_.contains(name); }

    // Main thread. Every call gets exactly one answer.
    void dispatch(Call call) const;

private:
    Dispatcher dispatcher_;
    AccessCheck access_check_;
    std::unordered_map<std::string, Handler> handlers_;
};

}  // namespace halvoren::framework::bridge

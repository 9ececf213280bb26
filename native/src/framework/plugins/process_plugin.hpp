#pragma once
// restart: starts the program again once this process has ended, then ends it.
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <functional>

namespace halvoren::framework::plugins {

class ProcessPlugin : public Plugin {
public:
    using Exit = std::function<void(int code)>;
    ProcessPlugin(bridge::CommandRouter& router, Exit exit);
};

}  // namespace halvoren::framework::plugins

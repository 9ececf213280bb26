#pragma once
// What the page may read about the program: name, version, identifier, bundle type.
#include "framework/app_context.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

namespace halvoren::framework::plugins {

class AppPlugin : public Plugin {
public:
    AppPlugin(bridge::CommandRouter& router, PackageInfo package);
};

}  // namespace halvoren::framework::plugins

#pragma once
// Adds the command bridge, the framework plugins the web client calls and the program-command
// dispatcher to the application, in start-up order.
#include "framework/application.hpp"

namespace halvoren::shell::commands {

// Main thread, before Application::run.
void register_plugins(framework::Application& app);

}  // namespace halvoren::shell::commands

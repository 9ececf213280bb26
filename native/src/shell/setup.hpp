#pragma once
#include "framework/application.hpp"

#include <expected>
#include <string>

namespace halvoren::shell {

// Runs once window "main" exists: media permissions, then the tray. Main thread.
std::expected<void, std::string> setup(framework::Application& app);

}  // namespace halvoren::shell

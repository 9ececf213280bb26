#pragma once
#include "framework/app_context.hpp"

#include <expected>
#include <string>

namespace halvoren::shell {

// The application context from the built-in configuration and the embedded assets.
// Reads neither the disk nor the environment.
std::expected<framework::AppContext, std::string> build_context();

}  // namespace halvoren::shell

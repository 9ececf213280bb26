#pragma once
#include "framework/app_context.hpp"

#include <expected>
#include <functional>
#include <string>

namespace halvoren::shell {

using ContextBuilder = std::function<std::expected<framework::AppContext, std::string>()>;

// Assembles the application and runs its event loop; answers the process exit code.
// The builder is a parameter so tests can make it fail.
int run(int argc, char** argv, const ContextBuilder& build_context);

}  // namespace halvoren::shell

#pragma once
// The framework commands that the embedded page in window "main" may call, with their scopes.
#include "framework/app_context.hpp"

namespace halvoren::config {

framework::Grants grants();

}  // namespace halvoren::config

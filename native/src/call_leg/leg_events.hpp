#pragma once
// State and quality events of a leg: sent only while that leg is still the open one, checked
// under `slot`, so nothing of a closed or replaced leg reaches the page after its close.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

// Returns whether the event went out.
bool emit_for_leg(const AppHandle& app, std::uint64_t leg_id, std::string_view event,
                  const nlohmann::json& payload);

}  // namespace halvoren::call_leg

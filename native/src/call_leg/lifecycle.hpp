#pragma once
// Opening and closing legs: the commands call_open_microphone and call_close.
#include <expected>
#include <string>

#include "call_leg/call_leg.hpp"

namespace halvoren::call_leg {

inline constexpr std::string_view no_microphone = "no-microphone";
inline constexpr std::string_view record_failed = "record-failed";

// Synchronous, on the thread that delivers the page's commands. Opens the microphone for a new
// leg, hands any open leg to close_leg, and sends the placeholder participant list.
// Fails with "no-microphone" or "record-failed" and then changes nothing.
std::expected<void, std::string> call_open_microphone(const AppHandle& app);

// Synchronous. Closes the open leg, if any, in the background. Sends nothing; never fails.
void call_close(CallLeg& state);

}  // namespace halvoren::call_leg

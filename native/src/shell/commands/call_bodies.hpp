#pragma once
// The call commands' bodies over the one call-leg state that start-up creates.
#include "framework/bridge/event_hub.hpp"
#include "shell/commands/program_bodies.hpp"

#include <memory>

namespace halvoren::call_leg {
class CallLeg;
}

namespace halvoren::shell::commands {

// The call-leg state of this process: empty at start, living until the process ends.
std::shared_ptr<call_leg::CallLeg> make_call_leg_state();

void add_call_bodies(ProgramBodies& bodies, std::shared_ptr<call_leg::CallLeg> state,
                     std::shared_ptr<framework::bridge::EventHub> events);

}  // namespace halvoren::shell::commands

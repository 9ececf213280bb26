#pragma once
// The dispatcher of the eleven program commands: it takes a call whose name is one of them (matched
// exactly), decodes its arguments, runs its body and answers; any other name it leaves untouched.
#include "framework/bridge/command_router.hpp"
#include "shell/commands/program_bodies.hpp"

namespace halvoren::shell::commands {

framework::bridge::CommandRouter::Dispatcher with_commands(ProgramBodies bodies);

}  // namespace halvoren::shell::commands

#pragma once
// The body of install_rpm_update, with the updater settings stamped in by the build.
#include "shell/commands/program_bodies.hpp"

namespace halvoren::shell::commands {

decltype(ProgramBodies::install_rpm_update) install_rpm_update_body();

}  // namespace halvoren::shell::commands

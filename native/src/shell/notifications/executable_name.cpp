/*
 * Finds the executable's file name once and keeps it for the life of the program, falling back on
 * the C library's short invocation name.
 */
#include "shell/notifications/executable_name.hpp"

#include "framework/running_executable.hpp"

#include <cerrno>

namespace halvoren::notifications {

namespace {
std::string find_executable_name() {
    auto exe = framework::running_executable();
    return exe ? exe->filename().string() : std::string(program_invocation_short_name);
}
}  // namespace

const std::string& executable_name() {
    static const std::string name = find_executable_name();
    return name;
}

}  // namespace halvoren::notifications

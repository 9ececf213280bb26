#pragma once
// The body of notify_message: a desktop notification whose click raises the main window and tells
// the page which message it was.
#include "shell/commands/program_bodies.hpp"

namespace halvoren::shell::commands {

decltype(ProgramBodies::notify_message) notify_message_body(framework::Application& app,
                                                            std::shared_ptr<framework::bridge::EventHub> events);

}  // namespace halvoren::shell::commands

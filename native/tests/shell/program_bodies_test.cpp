// Every module is built in: each program command has its body.
#include "framework/application.hpp"
#include "shell/commands/program_bodies.hpp"

#include <gtest/gtest.h>

namespace halvoren::shell::commands {
namespace {

// Builds the bodies from an application that is never run and checks that each one listed is set.
// Nothing is called, so this proves presence and not behaviour.
TEST(ProgramBodies, EveryBuiltModuleFillsItsBody) {
    framework::AppContext context;
    context.package = {"Halvoren", "1.1.14", "halvoren-desktop", "app.halvoren.test.bodies", "unknown"};
    framework::Application app(std::move(context));
    ProgramBodies b = program_bodies(app, std::make_shared<framework::bridge::EventHub>());
    // Converting a body to bool tells whether it holds a function. The name beside it appears in
    // the failure message, and because EXPECT_TRUE goes on after a failure, one run lists all the
    // empty ones. A new command has to be added here by hand to be covered.
    const std::vector<std::pair<const char*, bool>> filled{
        {"notify_message", bool(b.notify_message)},
        {"install_rpm_update", bool(b.install_rpm_update)},
        {"voice_to_m4a", bool(b.voice_to_m4a)},
        {"voice_file_to_m4a", bool(b.voice_file_to_m4a)},
        {"call_connect", bool(b.call_connect)},
        {"call_set_mic", bool(b.call_set_mic)},
        {"call_open_microphone", bool(b.call_open_microphone)},
        {"call_close", bool(b.call_close)},
        {"call_set_camera", bool(b.call_set_camera)},
        {"call_set_screen_share", bool(b.call_set_screen_share)},
    };
    for (const auto& [name, has_body] : filled) EXPECT_TRUE(has_body) << name;
}

}  // namespace
}  // namespace halvoren::shell::commands

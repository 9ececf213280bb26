/*
 * Assembles the table of command bodies, taking some from their own modules and wrapping the voice
 * conversions directly; the call leg is created here, so each run of this function makes a
 * separate one.
 */
#include "shell/commands/program_bodies.hpp"

#include "shell/commands/call_bodies.hpp"
#include "shell/commands/notify_body.hpp"
#include "shell/commands/update_body.hpp"
#include "voice_note/voice_to_m4a.hpp"

namespace halvoren::shell::commands {

ProgramBodies program_bodies(framework::Application& app, std::shared_ptr<framework::bridge::EventHub> events) {
    ProgramBodies bodies;
    bodies.voice_to_m4a = [](RawBytes recording) { return voice_note::voice_to_m4a(std::move(recording)); };
    bodies.voice_file_to_m4a = [](std::filesystem::path recording) { return voice_note::voice_file_to_m4a(std::move(recording)); };
    bodies.notify_message = notify_message_body(app, events);
    bodies.install_rpm_update = install_rpm_update_body();
    // The hub pointer is moved only here, at its last use; the notification body above needed a
    // copy.
    add_call_bodies(bodies, make_call_leg_state(), std::move(events));
    return bodies;
}

}  // namespace halvoren::shell::commands

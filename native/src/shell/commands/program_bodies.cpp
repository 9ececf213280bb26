#include "shell/commands/program_bodies.hpp"

#if defined(HALVOREN_HAS_VOICE_NOTE) && __has_include("voice_note/voice_to_m4a.hpp")
#include "voice_note/voice_to_m4a.hpp"
#define HALVOREN_VOICE_NOTE_BODY 1
#endif

namespace halvoren::shell::commands {

ProgramBodies available_bodies() {
    ProgramBodies bodies;
#ifdef HALVOREN_VOICE_NOTE_BODY
    bodies.voice_to_m4a = [](RawBytes recording) { return voice_note::voice_to_m4a(std::move(recording)); };
#endif
    return bodies;
}

}  // namespace halvoren::shell::commands

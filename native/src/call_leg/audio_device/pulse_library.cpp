/*
 * Looks up the sound server's client functions at run time and keeps them as a table of typed
 * pointers. load_pulse runs load_once a single time and holds on to its outcome; load_once opens
 * both libraries and fills the table through bind. The table is handed out only when every entry
 * was found, so callers need no null checks on its pointers.
 */
#include "call_leg/audio_device/pulse_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace halvoren::audio_device {

namespace {

// F is deduced from the slot, whose type comes from the library header's own declaration, so the
// cast gives the symbol its signature without spelling it out.
template <class F>
bool bind(void* library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

std::expected<PulseLibrary, std::string> load_once() {
    void* core = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!core) return std::unexpected("the sound server's client library is not installed");
    void* simple = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!simple) return std::unexpected("the sound server's client library is not installed");
    PulseLibrary l{};
    // The chain stops at the first missing name, and the half-filled table is then dropped.
    const bool ok = bind(core, "pa_mainloop_new", l.mainloop_new) &&
                    bind(core, "pa_mainloop_get_api", l.mainloop_get_api) &&
                    bind(core, "pa_mainloop_iterate", l.mainloop_iterate) &&
                    bind(core, "pa_mainloop_free", l.mainloop_free) &&
                    bind(core, "pa_context_new", l.context_new) &&
                    bind(core, "pa_context_connect", l.context_connect) &&
                    bind(core, "pa_context_get_state", l.context_get_state) &&
                    bind(core, "pa_context_disconnect", l.context_disconnect) &&
                    bind(core, "pa_context_unref", l.context_unref) &&
                    bind(core, "pa_context_get_source_info_list", l.context_get_source_info_list) &&
                    bind(core, "pa_operation_get_state", l.operation_get_state) &&
                    bind(core, "pa_operation_unref", l.operation_unref) &&
                    bind(core, "pa_strerror", l.strerror) && bind(simple, "pa_simple_new", l.simple_new) &&
                    bind(simple, "pa_simple_read", l.simple_read) &&
                    bind(simple, "pa_simple_write", l.simple_write) &&
                    bind(simple, "pa_simple_free", l.simple_free);
    if (!ok) return std::unexpected("the sound server's client library lacks a needed function");
    // Both stay loaded for the life of the process: streams may outlive any one owner.
    return l;
}

}  // namespace

std::expected<const PulseLibrary*, std::string> load_pulse() {
    // A function-local static is initialised once even when threads race to it. A failure is kept
    // too: installing the library later changes nothing until the process restarts.
    static const std::expected<PulseLibrary, std::string> library = load_once();
    if (!library) return std::unexpected(library.error());
    return &*library;
}

}  // namespace halvoren::audio_device

#pragma once
// The sound server's client library, loaded when first needed: a desktop without it still
// runs, it only has no microphone.
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <expected>
#include <string>

namespace halvoren::audio_device {

struct PulseLibrary {
    decltype(&pa_mainloop_new) mainloop_new;
    decltype(&pa_mainloop_get_api) mainloop_get_api;
    decltype(&pa_mainloop_iterate) mainloop_iterate;
    decltype(&pa_mainloop_free) mainloop_free;
    decltype(&pa_context_new) context_new;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_context_get_source_info_list) context_get_source_info_list;
    decltype(&pa_operation_get_state) operation_get_state;
    decltype(&pa_operation_unref) operation_unref;
    decltype(&pa_strerror) strerror;
    decltype(&pa_simple_new) simple_new;
    decltype(&pa_simple_read) simple_read;
    decltype(&pa_simple_write) simple_write;
    decltype(&pa_simple_free) simple_free;
};

// Loads both libraries once per process; later calls answer the same outcome.
std::expected<const PulseLibrary*, std::string> load_pulse();

}  // namespace halvoren::audio_device

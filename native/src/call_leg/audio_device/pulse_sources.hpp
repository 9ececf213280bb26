#pragma once
// The sound server's recording sources, monitors of outputs left out (they are not microphones).
#include <expected>
#include <string>
#include <vector>

#include "call_leg/audio_device/pulse_library.hpp"

namespace halvoren::audio_device {

struct PulseSource {
    std::string name;         // the server's identifier
    std::string description;  // for people
};

// Fails when the server cannot be reached within a few seconds.
std::expected<std::vector<PulseSource>, std::string> list_sources(const PulseLibrary& pulse);

}  // namespace halvoren::audio_device

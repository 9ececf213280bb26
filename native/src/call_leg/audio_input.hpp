#pragma once
// The platform audio layer: the audio device module that records the microphone and plays
// remote audio. Implemented over the desktop's sound server elsewhere; tests bring their own.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "call_leg/room.hpp"

namespace halvoren::call_leg {

enum class AudioOpenError {
    init_failed,  // the layer could not be initialised at all
    other,
};

struct RecordingDevice {
    std::string name;
    std::string id;
};

// One open handle on the layer. Handles share one device module; it closes with the last one.
class PlatformAudio {
public:
    virtual ~PlatformAudio() = default;
    virtual std::int32_t recording_device_count() = 0;
    // Nothing when `index` is not below the current count.
    virtual std::optional<RecordingDevice> recording_device(std::int32_t index) = 0;
    // A local audio track fed by the layer's default recording device; null if it cannot be made.
    virtual std::shared_ptr<LocalAudioTrack> create_device_track(std::string_view name) = 0;
};

class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Opens recording and playout with the platform's echo cancellation, gain control and
    // noise suppression where offered.
    virtual std::expected<std::unique_ptr<PlatformAudio>, AudioOpenError> open() = 0;
};

}  // namespace halvoren::call_leg

#pragma once
// The platform audio layer over the media engine: every open handle shares one engine and its
// audio device module, which closes with the last handle.
#include <memory>
#include <mutex>

#include "call_leg/audio_input.hpp"
#include "call_leg/media_client/media_engine.hpp"

namespace halvoren::media_client {

class EngineAudioInput final : public call_leg::AudioInput {
public:
    // `device` makes the audio device module when no engine is alive; null gives the silent one.
    explicit EngineAudioInput(AudioDeviceMaker device);
    std::expected<std::unique_ptr<call_leg::PlatformAudio>, call_leg::AudioOpenError> open() override;
    // The engine of the open handles, if any: rooms use the same one.
    std::shared_ptr<MediaEngine> current_engine();

private:
    AudioDeviceMaker device_;
    std::mutex mutex_;
    std::weak_ptr<MediaEngine> engine_;
};

}  // namespace halvoren::media_client

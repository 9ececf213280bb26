/*
 * Opens the sound device through a shared media engine and hands out handles that list microphones
 * and create tracks from them. EngineAudioInput keeps only a weak pointer, while the handles own
 * the engine, so a later open either joins the live engine or builds a new one. Device calls go
 * through with_audio_device, which blocks the caller until the worker thread has run them.
 */
#include "call_leg/media_client/platform_audio.hpp"

#include <api/audio_options.h>

#include "call_leg/media_client/local_audio_track.hpp"

namespace halvoren::media_client {

namespace {

class EnginePlatformAudio final : public call_leg::PlatformAudio {
public:
    explicit EnginePlatformAudio(std::shared_ptr<MediaEngine> engine) : engine_(std::move(engine)) {}

    std::int32_t recording_device_count() override {
        return engine_->with_audio_device([](webrtc::AudioDeviceModule& adm) -> std::int32_t {
            return adm.RecordingDevices();
        });
    }

    std::optional<call_leg::RecordingDevice> recording_device(std::int32_t index) override {
        // Rejected before the cast to uint16_t below, which would turn -1 into 65535.
        if (index < 0) return std::nullopt;
        return engine_->with_audio_device(
            [index](webrtc::AudioDeviceModule& adm) -> std::optional<call_leg::RecordingDevice> {
                char name[webrtc::kAdmMaxDeviceNameSize] = {};
                char guid[webrtc::kAdmMaxGuidSize] = {};
                // Count and name are asked within one worker call. With two devices, indexes 0 and
                // 1 pass and 2 gives nullopt.
                if (index >= adm.RecordingDevices() ||
                    adm.RecordingDeviceName(static_cast<uint16_t>(index), name, guid) != 0)
                    return std::nullopt;
                return call_leg::RecordingDevice{name, guid};
            });
    }

    std::shared_ptr<call_leg::LocalAudioTrack> create_device_track(std::string_view name) override {
        // Default options leave every processing setting unset, so the engine's own defaults
        // apply.
        cricket::AudioOptions options;
        auto source = engine_->factory().CreateAudioSource(options);
        if (!source) return nullptr;
        auto track = engine_->factory().CreateAudioTrack(std::string(name), source.get());
        if (!track) return nullptr;
        return std::make_shared<EngineAudioTrack>(engine_, std::move(track));
    }

private:
    std::shared_ptr<MediaEngine> engine_;
};

}  // namespace

EngineAudioInput::EngineAudioInput(AudioDeviceMaker device) : device_(std::move(device)) {}

// Null when no engine is alive. The returned pointer is an owner too and keeps the engine running
// after the last handle closes.
std::shared_ptr<MediaEngine> EngineAudioInput::current_engine() {
    std::lock_guard lock(mutex_);
    return engine_.lock();
}

std::expected<std::unique_ptr<call_leg::PlatformAudio>, call_leg::AudioOpenError> EngineAudioInput::open() {
    std::shared_ptr<MediaEngine> engine;
    {
        // Held while the engine is being made, so two simultaneous opens cannot each build one;
        // the second waits and then finds the first one's engine.
        std::lock_guard lock(mutex_);
        engine = engine_.lock();
        if (!engine) {
            // Passes a copy of `device_`, which stays usable for making another engine after this
            // one is gone.
            auto made = MediaEngine::create(device_);
            if (!made)
                return std::unexpected(made.error().audio_unavailable ? call_leg::AudioOpenError::init_failed
                                                                      : call_leg::AudioOpenError::other);
            engine = std::move(*made);
            engine_ = engine;
        }
    }
    // Recording and playout start here; the engine's echo cancellation, gain control and noise
    // suppression run on what is recorded, since the sound server offers none of its own.
    const auto failure = engine->with_audio_device(
        [](webrtc::AudioDeviceModule& adm) -> std::optional<call_leg::AudioOpenError> {
        // Each step is skipped if already done, since a second open meets a module that is already
        // running.
        if (!adm.Initialized() && adm.Init() != 0) return call_leg::AudioOpenError::init_failed;
        // Having no microphone is not an error: recording is skipped and the open can still
        // succeed.
        if (adm.RecordingDevices() > 0) {
            if (!adm.RecordingIsInitialized() && adm.InitRecording() != 0) return call_leg::AudioOpenError::other;
            if (!adm.Recording() && adm.StartRecording() != 0) return call_leg::AudioOpenError::other;
        }
        // Playout results do not decide the outcome; a handle is still returned when there is no
        // working output.
        if (!adm.PlayoutIsInitialized() && adm.InitPlayout() == 0) adm.StartPlayout();
        return std::nullopt;
    });
    // If this call made the engine, returning here drops its last owner unless current_engine()
    // gave out another, and the next open starts afresh.
    if (failure) return std::unexpected(*failure);
    return std::make_unique<EnginePlatformAudio>(std::move(engine));
}

}  // namespace halvoren::media_client

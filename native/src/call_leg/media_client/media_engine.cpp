#include "call_leg/media_client/media_engine.hpp"

#include <api/audio_codecs/opus_audio_decoder_factory.h>
#include <api/audio_codecs/opus_audio_encoder_factory.h>
#include <api/create_peerconnection_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/logging.h>
#include <rtc_base/ssl_adapter.h>
#include <system_wrappers/include/field_trial.h>

#include <openssl/crypto.h>

#include <mutex>

#include "call_leg/media_client/core_bound_encoder.hpp"

namespace halvoren::media_client {

namespace {
void init_process_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The engine logs every step by default; keep its output to real errors.
        rtc::LogMessage::LogToDebug(rtc::LS_NONE);
        rtc::LogMessage::SetLogToStderr(false);
        // The engine's network thread may still be closing a connection while the process
        // exits; the TLS library's exit-time cleanup would pull its state from under it.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        rtc::InitializeSSL();
        // Redundant audio (RED) for Opus is offered only with this trial on.
        static const char trials[] = "WebRTC-Audio-Red-For-Opus/Enabled/";
        webrtc::field_trial::InitFieldTrialsFromString(trials);
    });
}
}  // namespace

std::expected<std::shared_ptr<MediaEngine>, EngineError> MediaEngine::create(AudioDeviceMaker audio) {
    init_process_once();
    std::shared_ptr<MediaEngine> engine(new MediaEngine());
    engine->task_queues_ = webrtc::CreateDefaultTaskQueueFactory();
    engine->network_ = rtc::Thread::CreateWithSocketServer();
    engine->worker_ = rtc::Thread::Create();
    engine->signaling_ = rtc::Thread::Create();
    engine->network_->SetName("media-network", nullptr);
    engine->worker_->SetName("media-worker", nullptr);
    engine->signaling_->SetName("media-signal", nullptr);
    if (!engine->network_->Start() || !engine->worker_->Start() || !engine->signaling_->Start())
        return std::unexpected(EngineError{false, "the media engine's threads did not start"});

    engine->audio_device_ = engine->worker_->BlockingCall([&] {
        return audio ? audio(*engine->task_queues_)
                     : webrtc::AudioDeviceModule::Create(webrtc::AudioDeviceModule::kDummyAudio,
                                                         engine->task_queues_.get());
    });
    if (!engine->audio_device_) return std::unexpected(EngineError{true, "the audio device module could not be made"});
    // The engine stops the process when its module fails to initialise (with no sound server,
    // say), so the module is asked first and a failure stays an answer.
    const bool audio_ready = engine->worker_->BlockingCall([&] { return engine->audio_device_->Init() == 0; });
    if (!audio_ready) return std::unexpected(EngineError{true, "the sound layer could not be initialised"});

    engine->factory_ = webrtc::CreatePeerConnectionFactory(
        engine->network_.get(), engine->worker_.get(), engine->signaling_.get(), engine->audio_device_,
        // The packaged build leaves Opus out of its built-in audio codecs; media servers speak Opus.
        webrtc::CreateOpusAudioEncoderFactory(), webrtc::CreateOpusAudioDecoderFactory(),
        core_bound_encoder_factory(webrtc::CreateBuiltinVideoEncoderFactory(), usable_cores()),
        webrtc::CreateBuiltinVideoDecoderFactory(), nullptr,
        webrtc::AudioProcessingBuilder().Create());
    if (!engine->factory_) return std::unexpected(EngineError{false, "the media engine could not be started"});
    webrtc::PeerConnectionFactoryInterface::Options options;
    // Media servers on this machine (the tests' among them) are reached over the loopback.
    options.network_ignore_mask = 0;
    engine->factory_->SetOptions(options);
    return engine;
}

MediaEngine::~MediaEngine() {
    factory_ = nullptr;
    if (worker_) worker_->BlockingCall([this] { audio_device_ = nullptr; });
    if (signaling_) signaling_->Stop();
    if (worker_) worker_->Stop();
    if (network_) network_->Stop();
}

}  // namespace halvoren::media_client

#pragma once
// The media engine: its three threads and one peer-connection factory over one audio device
// module. The module is made and dropped on the engine's worker thread, which its thread
// checks demand.
#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace halvoren::media_client {

// Makes the audio device module; runs on the worker thread.
using AudioDeviceMaker =
    std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>(webrtc::TaskQueueFactory&)>;

struct EngineError {
    bool audio_unavailable = false;  // the audio device module did not initialise
    std::string text;
};

class MediaEngine {
public:
    // `audio` null gives the engine's silent stand-in module.
    static std::expected<std::shared_ptr<MediaEngine>, EngineError> create(AudioDeviceMaker audio);
    ~MediaEngine();
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    webrtc::PeerConnectionFactoryInterface& factory() const { return *factory_; }
    rtc::Thread& worker() const { return *worker_; }
    rtc::Thread& signaling() const { return *signaling_; }
    // Runs `fn` with the audio device module on the worker thread and waits for it.
    template <class F>
    auto with_audio_device(F&& fn) {
        return worker_->BlockingCall([&] { return fn(*audio_device_); });
    }

private:
    MediaEngine() = default;

    std::unique_ptr<webrtc::TaskQueueFactory> task_queues_;
    std::unique_ptr<rtc::Thread> network_;
    std::unique_ptr<rtc::Thread> worker_;
    std::unique_ptr<rtc::Thread> signaling_;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> audio_device_;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
};

}  // namespace halvoren::media_client

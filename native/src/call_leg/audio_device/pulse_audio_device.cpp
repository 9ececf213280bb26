/*
 * Connects WebRTC's audio engine to the PulseAudio server, with mono 48 kHz sound in both
 * directions. Init loads the library and lists the microphones; after that each direction is
 * opened by its Init call, run by its Start call and closed by its Stop call, in that order. A
 * running direction has its own thread, which passes 10 ms chunks between a blocking stream and
 * the registered transport. One mutex orders the opening, starting and stopping of streams, and
 * another guards the transport pointer that the threads share with RegisterAudioCallback.
 */
#include "call_leg/audio_device/pulse_audio_device.hpp"

#include <pthread.h>
#include <api/make_ref_counted.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "call_leg/audio_device/pulse_library.hpp"
#include "call_leg/audio_device/pulse_sources.hpp"

namespace halvoren::audio_device {

namespace {

constexpr uint32_t sample_rate = 48000;
constexpr size_t frames_per_chunk = sample_rate / 100;  // 10 ms, the engine's unit
constexpr size_t bytes_per_sample = 2;                 // signed 16-bit, one channel

// One direction of audio: a simple stream and the thread that drives it.
class PulseStream {
public:
    ~PulseStream() { stop(); }

    // Leaves an open stream as it is, so a repeated call succeeds without a second connection.
    // pulse is kept by address and must stay valid until stop has freed the stream.
    bool open(const PulseLibrary& pulse, pa_stream_direction_t direction) {
        if (stream_) return true;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, sample_rate, 1};
        pa_buffer_attr attr{};
        // The largest 32-bit value asks the server for its own default, as it does for prebuf and
        // minreq.
        attr.maxlength = static_cast<uint32_t>(-1);
        // 480 frames * 2 bytes * 2 = 1920 bytes, or 20 ms. Playback goes by tlength and recording
        // by fragsize, so one assignment serves both directions.
        attr.tlength = attr.fragsize = frames_per_chunk * bytes_per_sample * 2;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        int error = 0;
        stream_ = pulse.simple_new(nullptr, "halvoren", direction, nullptr,
                                   direction == PA_STREAM_RECORD ? "call microphone" : "call audio", &spec,
                                   nullptr, &attr, &error);
        pulse_ = &pulse;
        return stream_ != nullptr;
    }
    bool is_open() const { return stream_ != nullptr; }
    bool running() const { return thread_.joinable(); }

    template <class Body>
    void start(const char* name, Body body) {
        // Assigning over a thread that is still joinable would end the program, so a second start
        // does nothing.
        if (thread_.joinable() || !stream_) return;
        // stop leaves the flag set; unless it is cleared before the thread exists, the loop could
        // end without a single chunk.
        stop_ = false;
        // body is copied into the thread, but name is only a pointer and needs lasting text such
        // as a literal, at most 15 characters on Linux.
        thread_ = std::thread([this, name, body] {
            pthread_setname_np(pthread_self(), name);
            while (!stop_) {
                if (!body(*pulse_, stream_)) break;
            }
        });
    }
    // The flag is read between chunks, so join waits for the one in progress. Only then may the
    // stream be freed, because the body uses it until the thread ends. Afterwards open is needed
    // before the next start; a second stop does nothing.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (stream_) pulse_->simple_free(stream_);
        stream_ = nullptr;
    }

private:
    const PulseLibrary* pulse_ = nullptr;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PulseAudioDevice : public webrtc::AudioDeviceModule {
public:
    int32_t ActiveAudioLayer(AudioLayer* layer) const override {
        *layer = kLinuxPulseAudio;
        return 0;
    }
    // The threads hold this lock while they call the transport, so once this returns the old one
    // is no longer in use. A transport must not call it from inside its callbacks, because the
    // mutex is not recursive.
    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override {
        std::lock_guard lock(transport_mutex_);
        transport_ = transport;
        return 0;
    }

    // pulse_ is set last, so a failed step leaves the device uninitialised and Init can be tried
    // again. Microphones are listed only here: one plugged in later shows up after Terminate and
    // another Init.
    int32_t Init() override {
        if (pulse_) return 0;
        auto library = load_pulse();
        if (!library) return -1;
        auto sources = list_sources(**library);
        if (!sources) return -1;
        sources_ = std::move(*sources);
        pulse_ = *library;
        return 0;
    }
    int32_t Terminate() override {
        StopRecording();
        StopPlayout();
        pulse_ = nullptr;
        return 0;
    }
    bool Initialized() const override { return pulse_ != nullptr; }

    int16_t PlayoutDevices() override { return pulse_ ? 1 : 0; }
    int16_t RecordingDevices() override { return static_cast<int16_t>(sources_.size()); }
    int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override {
        if (!pulse_ || index != 0) return -1;
        copy(name, "default", webrtc::kAdmMaxDeviceNameSize);
        if (guid) copy(guid, "default", webrtc::kAdmMaxGuidSize);
        return 0;
    }
    // The description goes out as the name and the server's source name as the guid. With two
    // sources, indexes 0 and 1 are accepted.
    int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                char guid[webrtc::kAdmMaxGuidSize]) override {
        if (index >= sources_.size()) return -1;
        copy(name, sources_[index].description, webrtc::kAdmMaxDeviceNameSize);
        if (guid) copy(guid, sources_[index].name, webrtc::kAdmMaxGuidSize);
        return 0;
    }
    // The sound server's defaults are used; a choice of device is accepted and not acted on.
    int32_t SetPlayoutDevice(uint16_t) override { return 0; }
    int32_t SetPlayoutDevice(WindowsDeviceType) override { return 0; }
    int32_t SetRecordingDevice(uint16_t) override { return 0; }
    int32_t SetRecordingDevice(WindowsDeviceType) override { return 0; }

    int32_t PlayoutIsAvailable(bool* available) override {
        *available = pulse_ != nullptr;
        return 0;
    }
    int32_t InitPlayout() override {
        std::lock_guard lock(control_);
        if (!pulse_) return -1;
        return playout_.open(*pulse_, PA_STREAM_PLAYBACK) ? 0 : -1;
    }
    bool PlayoutIsInitialized() const override { return playout_.is_open(); }
    int32_t RecordingIsAvailable(bool* available) override {
        *available = !sources_.empty();
        return 0;
    }
    int32_t InitRecording() override {
        std::lock_guard lock(control_);
        if (!pulse_ || sources_.empty()) return -1;
        return recording_.open(*pulse_, PA_STREAM_RECORD) ? 0 : -1;
    }
    bool RecordingIsInitialized() const override { return recording_.is_open(); }

    int32_t StartPlayout() override {
        std::lock_guard lock(control_);
        if (!playout_.is_open()) return -1;
        playout_.start("audio-playout", [this](const PulseLibrary& pulse, pa_simple* stream) {
            return play_chunk(pulse, stream);
        });
        return 0;
    }
    // Closes the stream too, so InitPlayout is needed before playing again. It joins the playout
    // thread while holding control_, so that thread's transport callback must not call it.
    int32_t StopPlayout() override {
        std::lock_guard lock(control_);
        playout_.stop();
        return 0;
    }
    bool Playing() const override { return playout_.running(); }
    int32_t StartRecording() override {
        std::lock_guard lock(control_);
        if (!recording_.is_open()) return -1;
        recording_.start("audio-record", [this](const PulseLibrary& pulse, pa_simple* stream) {
            return record_chunk(pulse, stream);
        });
        return 0;
    }
    int32_t StopRecording() override {
        std::lock_guard lock(control_);
        recording_.stop();
        return 0;
    }
    bool Recording() const override { return recording_.running(); }

    int32_t InitSpeaker() override { return pulse_ ? 0 : -1; }
    bool SpeakerIsInitialized() const override { return pulse_ != nullptr; }
    int32_t InitMicrophone() override { return pulse_ && !sources_.empty() ? 0 : -1; }
    bool MicrophoneIsInitialized() const override { return pulse_ && !sources_.empty(); }

    // Volumes and mutes stay with the desktop's own mixer.
    int32_t SpeakerVolumeIsAvailable(bool* a) override { return none(a); }
    int32_t SetSpeakerVolume(uint32_t) override { return -1; }
    int32_t SpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MaxSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MinSpeakerVolume(uint32_t*) const override { return -1; }
    int32_t MicrophoneVolumeIsAvailable(bool* a) override { return none(a); }
    int32_t SetMicrophoneVolume(uint32_t) override { return -1; }
    int32_t MicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MaxMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t MinMicrophoneVolume(uint32_t*) const override { return -1; }
    int32_t SpeakerMuteIsAvailable(bool* a) override { return none(a); }
    int32_t SetSpeakerMute(bool) override { return -1; }
    int32_t SpeakerMute(bool*) const override { return -1; }
    int32_t MicrophoneMuteIsAvailable(bool* a) override { return none(a); }
    int32_t SetMicrophoneMute(bool) override { return -1; }
    int32_t MicrophoneMute(bool*) const override { return -1; }

    int32_t StereoPlayoutIsAvailable(bool* a) const override { return none(a); }
    // Sound is mono, so switching stereo off succeeds and switching it on is refused.
    int32_t SetStereoPlayout(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoPlayout(bool* enabled) const override { return none(enabled); }
    int32_t StereoRecordingIsAvailable(bool* a) const override { return none(a); }
    int32_t SetStereoRecording(bool enable) override { return enable ? -1 : 0; }
    int32_t StereoRecording(bool* enabled) const override { return none(enabled); }
    // Matches the 20 ms of playback buffer that PulseStream::open asks for; change both together.
    int32_t PlayoutDelay(uint16_t* delay_ms) const override {
        *delay_ms = 20;
        return 0;
    }

    // The sound server offers none of these; the engine's own processing does the work.
    bool BuiltInAECIsAvailable() const override { return false; }
    bool BuiltInAGCIsAvailable() const override { return false; }
    bool BuiltInNSIsAvailable() const override { return false; }
    int32_t EnableBuiltInAEC(bool enable) override { return enable ? -1 : 0; }
    int32_t EnableBuiltInAGC(bool enable) override { return enable ? -1 : 0; }
    int32_t EnableBuiltInNS(bool enable) override { return enable ? -1 : 0; }

    // Joins both threads while the members they reach through this still exist.
    ~PulseAudioDevice() override { Terminate(); }

private:
    static int32_t none(bool* flag) {
        *flag = false;
        return 0;
    }
    // size includes the closing zero and must be at least 1: with 128, a text of 200 bytes is cut
    // to 127.
    static void copy(char* to, const std::string& from, size_t size) {
        const size_t n = std::min(from.size(), size - 1);
        std::memcpy(to, from.data(), n);
        to[n] = '\0';
    }

    bool record_chunk(const PulseLibrary& pulse, pa_simple* stream) {
        int16_t samples[frames_per_chunk];
        int error = 0;
        // Waits for a full 960-byte chunk before the lock is taken, so that a slow read does not
        // hold up RegisterAudioCallback.
        if (pulse.simple_read(stream, samples, sizeof samples, &error) < 0) return false;
        std::lock_guard lock(transport_mutex_);
        if (transport_) {
            uint32_t level = 0;
            // The 20 is the delay in milliseconds reported to the engine. The level it hands back
            // is ignored, as volume is left to the mixer.
            transport_->RecordedDataIsAvailable(samples, frames_per_chunk, bytes_per_sample, 1, sample_rate,
                                                20, 0, 0, false, level);
        }
        return true;
    }

    bool play_chunk(const PulseLibrary& pulse, pa_simple* stream) {
        // Zeroed, so that silence is played when there is no transport.
        int16_t samples[frames_per_chunk] = {};
        {
            std::lock_guard lock(transport_mutex_);
            if (transport_) {
                size_t written = 0;
                int64_t elapsed = 0;
                int64_t ntp = 0;
                transport_->NeedMorePlayData(frames_per_chunk, bytes_per_sample, 1, sample_rate, samples,
                                             written, &elapsed, &ntp);
            }
        }
        int error = 0;
        // Written after the lock is released, since it can block until the server has room; that
        // blocking paces the loop. A failed write ends the loop.
        return pulse.simple_write(stream, samples, sizeof samples, &error) >= 0;
    }

    const PulseLibrary* pulse_ = nullptr;
    std::vector<PulseSource> sources_;
    std::mutex control_;
    // Separate from control_, because a stop call holds control_ while it joins a thread that may
    // be waiting for this mutex; sharing one would deadlock.
    std::mutex transport_mutex_;
    webrtc::AudioTransport* transport_ = nullptr;
    PulseStream recording_;
    PulseStream playout_;
};

}  // namespace

// The device is handed over uninitialised: Init must succeed before a stream can be opened.
rtc::scoped_refptr<webrtc::AudioDeviceModule> create_pulse_audio_device() {
    return rtc::make_ref_counted<PulseAudioDevice>();
}

}  // namespace halvoren::audio_device

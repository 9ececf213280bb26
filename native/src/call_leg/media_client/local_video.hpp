#pragma once
// The leg's own video in the media engine: a track source that takes the leg's I420 frames,
// and a local video track over it, made on the engine of the open microphone.
#include <api/media_stream_interface.h>
#include <media/base/adapted_video_track_source.h>

#include <memory>

#include "call_leg/local_video.hpp"
#include "call_leg/media_client/platform_audio.hpp"

namespace halvoren::media_client {

class EngineVideoSource : public rtc::AdaptedVideoTrackSource, public call_leg::VideoSource {
public:
    explicit EngineVideoSource(bool screencast) : screencast_(screencast) {}
    // From any thread; the frame's planes are shared, not copied.
    void capture(const call_leg::VideoFrame& frame) override;

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return screencast_; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    const bool screencast_;
};

class EngineVideoTrack final : public call_leg::LocalVideoTrack {
public:
    EngineVideoTrack(std::shared_ptr<MediaEngine> engine, rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
        : engine_(std::move(engine)), track_(std::move(track)) {}
    std::string name() const override { return track_->id(); }
    const rtc::scoped_refptr<webrtc::VideoTrackInterface>& track() const { return track_; }

private:
    std::shared_ptr<MediaEngine> engine_;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track_;
};

class EngineVideoMaker final : public call_leg::LocalVideoMaker {
public:
    explicit EngineVideoMaker(std::shared_ptr<EngineAudioInput> audio) : audio_(std::move(audio)) {}
    std::expected<call_leg::LocalVideo, std::string> make(const std::string& track_name, call_leg::Size size,
                                                          bool screencast) override;

private:
    std::shared_ptr<EngineAudioInput> audio_;
};

}  // namespace halvoren::media_client

#pragma once
// The local microphone track: a track of the media engine whose muted state is its own
// enabled flag (a muted track sends silence and the room is told so).
#include <api/media_stream_interface.h>

#include <atomic>
#include <memory>

#include "call_leg/room.hpp"

namespace halvoren::media_client {

class MediaEngine;

class EngineAudioTrack final : public call_leg::LocalAudioTrack {
public:
    EngineAudioTrack(std::shared_ptr<MediaEngine> engine, rtc::scoped_refptr<webrtc::AudioTrackInterface> track);
    bool is_muted() const override { return !track_->enabled(); }
    void set_muted(bool muted) override { track_->set_enabled(!muted); }
    const rtc::scoped_refptr<webrtc::AudioTrackInterface>& track() const { return track_; }
    const std::shared_ptr<MediaEngine>& engine() const { return engine_; }

private:
    std::shared_ptr<MediaEngine> engine_;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> track_;
};

}  // namespace halvoren::media_client

/*
 * Stores a track with a share of its engine; members are destroyed in reverse order, so the track
 * is released first.
 */
#include "call_leg/media_client/local_audio_track.hpp"

#include "call_leg/media_client/media_engine.hpp"

namespace halvoren::media_client {

EngineAudioTrack::EngineAudioTrack(std::shared_ptr<MediaEngine> engine,
                                   rtc::scoped_refptr<webrtc::AudioTrackInterface> track)
    : engine_(std::move(engine)), track_(std::move(track)) {}

}  // namespace halvoren::media_client

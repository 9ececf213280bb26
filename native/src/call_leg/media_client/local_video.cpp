/*
 * Connects the leg's own pictures to WebRTC. The maker builds a source and a track on the engine
 * of the current audio input, and returns both behind the call_leg interfaces. Frames pushed into
 * the source are wrapped without copying and passed on to whatever consumes the track.
 */
#include "call_leg/media_client/local_video.hpp"

#include <api/video/video_frame.h>
#include <common_video/include/video_frame_buffer.h>

#include "call_leg/media_client/media_engine.hpp"

namespace halvoren::media_client {

void EngineVideoSource::capture(const call_leg::VideoFrame& frame) {
    const auto& buffer = frame.buffer;
    if (!buffer) return;
    const auto& planes = buffer->planes();
    // The empty callback exists for its capture: it holds the buffer, and so the planes, until
    // WebRTC drops the last reference to the wrapper.
    auto wrapped = webrtc::WrapI420Buffer(static_cast<int>(buffer->width()), static_cast<int>(buffer->height()),
                                          planes.y, planes.stride_y, planes.u, planes.stride_u, planes.v,
                                          planes.stride_v, [keep = buffer] {});
    // The frame is stamped with the time of this call. The rotation is cast by number, so it must
    // be 0, 90, 180 or 270 degrees.
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(wrapped)
                .set_rotation(static_cast<webrtc::VideoRotation>(frame.rotation))
                .set_timestamp_us(rtc::TimeMicros())
                .build());
}

std::expected<call_leg::LocalVideo, std::string> EngineVideoMaker::make(const std::string& track_name,
                                                                        call_leg::Size, bool screencast) {
    auto engine = audio_->current_engine();
    if (!engine) return std::unexpected(std::string("no media engine is running for this call"));
    auto source = rtc::make_ref_counted<EngineVideoSource>(screencast);
    auto track = engine->factory().CreateVideoTrack(track_name, source.get());
    if (!track) return std::unexpected(std::string("the media engine could not make a video track"));
    // The source lives as long as the track and whoever pushes frames into it.
    std::shared_ptr<call_leg::VideoSource> pushing(source.get(), [keep = source](call_leg::VideoSource*) {});
    // The track object also keeps a share of the engine, so the engine outlives the local
    // reference taken above.
    return call_leg::LocalVideo{std::move(pushing), std::make_shared<EngineVideoTrack>(engine, track)};
}

}  // namespace halvoren::media_client

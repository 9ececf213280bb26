#pragma once
// A subscribed remote video track and the stream of its decoded frames. The stream keeps only
// the newest frame not yet read: a slow reader sees fresh pictures, never a growing queue.
#include <api/media_stream_interface.h>
#include <api/video/video_frame.h>
#include <api/video/video_sink_interface.h>
#include <asio.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "call_leg/i420_buffer.hpp"
#include "call_leg/room.hpp"

namespace halvoren::media_client {

using RemoteFrame = call_leg::RemoteVideoFrame;

class RemoteFrameStream final : public call_leg::RemoteVideoFrames,
                                public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    explicit RemoteFrameStream(const asio::any_io_executor& ex);
    // The newest unread frame, waiting for one; none once the stream has ended. Abortable.
    asio::awaitable<std::optional<RemoteFrame>> next() override;
    void end();
    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    std::mutex mutex_;
    std::optional<RemoteFrame> latest_;
    bool ended_ = false;
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> wake_;
};

class RemoteVideoTrack final : public call_leg::RemoteTrack {
public:
    explicit RemoteVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> track);
    ~RemoteVideoTrack() override;
    call_leg::TrackKind kind() const override { return call_leg::TrackKind::video; }
    // Attaches a new frame stream; it detaches when the returned handle is released.
    std::shared_ptr<call_leg::RemoteVideoFrames> open_frames(const asio::any_io_executor& ex) override;
    // The track went away: every open stream ends.
    void end();

private:
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track_;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::weak_ptr<RemoteFrameStream>>> streams_ =
        std::make_shared<std::vector<std::weak_ptr<RemoteFrameStream>>>();
};

class RemoteAudioTrack final : public call_leg::RemoteTrack {
public:
    explicit RemoteAudioTrack(rtc::scoped_refptr<webrtc::AudioTrackInterface> track) : track_(std::move(track)) {}
    call_leg::TrackKind kind() const override { return call_leg::TrackKind::audio; }
    std::shared_ptr<call_leg::RemoteVideoFrames> open_frames(const asio::any_io_executor&) override { return nullptr; }

private:
    rtc::scoped_refptr<webrtc::AudioTrackInterface> track_;
};

}  // namespace halvoren::media_client

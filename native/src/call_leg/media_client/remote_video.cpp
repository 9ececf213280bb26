/*
 * Carries decoded frames from the engine's thread to a coroutine that reads them. OnFrame
 * overwrites a single slot under the mutex and then drops a token into a one-place channel; next()
 * empties the slot or waits for a token. The channel only wakes the reader, while the slot and
 * `ended_` hold the truth, so lost or leftover tokens do no harm.
 */
#include "call_leg/media_client/remote_video.hpp"

#include <api/video/i420_buffer.h>

namespace halvoren::media_client {

namespace {

// The engine's picture behind the call leg's buffer type, converted to I420 without a copy
// when it is I420 already.
class EngineVideoBuffer final : public call_leg::VideoBuffer {
public:
    explicit EngineVideoBuffer(rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer) : buffer_(std::move(buffer)) {}
    std::uint32_t width() const override { return static_cast<std::uint32_t>(buffer_->width()); }
    std::uint32_t height() const override { return static_cast<std::uint32_t>(buffer_->height()); }
    std::shared_ptr<const call_leg::I420Buffer> to_i420() const override {
        rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = buffer_->ToI420();
        if (!i420) return nullptr;
        // The planes point into the engine's picture and are not to be written through; the casts
        // only satisfy the pointer type of Planes.
        call_leg::I420Buffer::Planes planes{const_cast<std::uint8_t*>(i420->DataY()), i420->StrideY(),
                                            const_cast<std::uint8_t*>(i420->DataU()), i420->StrideU(),
                                            const_cast<std::uint8_t*>(i420->DataV()), i420->StrideV()};
        // Holds a reference to the picture for the wrapped buffer, since the plane pointers would
        // dangle once `i420` goes out of scope.
        auto owner = std::make_shared<rtc::scoped_refptr<webrtc::I420BufferInterface>>(i420);
        return call_leg::I420Buffer::wrap(static_cast<std::uint32_t>(i420->width()),
                                          static_cast<std::uint32_t>(i420->height()), planes, std::move(owner));
    }

private:
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer_;
};

}  // namespace

RemoteFrameStream::RemoteFrameStream(const asio::any_io_executor& ex) : wake_(ex, 1) {}

void RemoteFrameStream::OnFrame(const webrtc::VideoFrame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        latest_ = RemoteFrame{std::make_shared<EngineVideoBuffer>(frame.video_frame_buffer()),
                              static_cast<int>(frame.rotation()), frame.timestamp_us()};
    }
    // Sent after the lock is released and never blocks. If a token is already waiting the send
    // fails, which is fine: the reader will look at the slot anyway.
    wake_.try_send(asio::error_code{}, true);
}

void RemoteFrameStream::end() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    wake_.try_send(asio::error_code{}, true);
}

asio::awaitable<std::optional<RemoteFrame>> RemoteFrameStream::next() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // Checked before `ended_`, so a frame that arrived before the end is still delivered.
            if (latest_) {
                std::optional<RemoteFrame> frame = std::move(latest_);
                // A moved-from optional still counts as holding a value, so without this the next
                // call would return an emptied frame.
                latest_.reset();
                co_return frame;
            }
            if (ended_) co_return std::nullopt;
        }
        // A token may be stale. If frames A and B arrive before a read, next() returns B without
        // touching A's token; the following call consumes that token, finds the slot empty and
        // waits again.
        co_await wake_.async_receive(asio::use_awaitable);
    }
}

RemoteVideoTrack::RemoteVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
    : track_(std::move(track)) {}

RemoteVideoTrack::~RemoteVideoTrack() { end(); }

std::shared_ptr<call_leg::RemoteVideoFrames> RemoteVideoTrack::open_frames(const asio::any_io_executor& ex) {
    auto stream = std::make_shared<RemoteFrameStream>(ex);
    track_->AddOrUpdateSink(stream.get(), rtc::VideoSinkWants());
    {
        std::lock_guard lock(*mutex_);
        streams_->push_back(stream);
    }
    // The handle the reader holds detaches the sink before the stream goes.
    auto track = track_;
    // The deleter owns the stream, so the weak pointer in the list stays valid while the reader
    // holds the handle. RemoveSink returns only when no OnFrame call is running or can follow, so
    // it has to come before the stream is let go.
    return std::shared_ptr<call_leg::RemoteVideoFrames>(stream.get(), [stream, track](call_leg::RemoteVideoFrames*) mutable {
        track->RemoveSink(stream.get());
        stream->end();
    });
}

void RemoteVideoTrack::end() {
    std::vector<std::weak_ptr<RemoteFrameStream>> streams;
    {
        std::lock_guard lock(*mutex_);
        // Taking the list out lets the streams end without this lock held, and makes a second
        // call, such as the destructor's, find nothing to do.
        streams.swap(*streams_);
    }
    for (auto& weak : streams)
        if (auto stream = weak.lock()) stream->end();
}

}  // namespace halvoren::media_client

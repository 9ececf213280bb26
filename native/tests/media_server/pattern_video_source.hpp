#pragma once
// A camera for the test server: moving stripes at a steady frame rate, made on a thread of
// its own and fed to the engine like a real capture.
#include <media/base/adapted_video_track_source.h>

#include <atomic>
#include <thread>

namespace halvoren::test_media_server {

class PatternVideoSource : public rtc::AdaptedVideoTrackSource {
public:
    PatternVideoSource(int width, int height, int fps);
    ~PatternVideoSource() override;
    void stop();

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return false; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    void run();
    const int width_;
    const int height_;
    const int fps_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace halvoren::test_media_server

#pragma once
// Test doubles of the leg's own video: the engine's sources and tracks, the camera and the
// screen-share opener.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "call_leg/camera/open_camera.hpp"
#include "call_leg/local_video.hpp"
#include "call_leg/screen/screen_opener.hpp"

namespace halvoren::call_leg::testing {

class CountingSource final : public VideoSource {
public:
    void capture(const VideoFrame& frame) override {
        std::lock_guard lock(mutex_);
        sizes_.push_back({frame.buffer->width(), frame.buffer->height()});
    }
    std::vector<Size> sizes() const {
        std::lock_guard lock(mutex_);
        return sizes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Size> sizes_;
};

class FakeVideoMaker final : public LocalVideoMaker {
public:
    explicit FakeVideoMaker(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::expected<LocalVideo, std::string> make(const std::string& name, Size size, bool screencast) override {
        journal_->note("make video " + name + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                       (screencast ? " screencast" : ""));
        return LocalVideo{std::make_shared<CountingSource>(), std::make_shared<FakeVideoTrack>(journal_, name)};
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Opens "cameras" whose stop flags the test can read; an open may wait on a hold or fail.
class FakeCameraOpener final : public camera::CameraOpener {
public:
    explicit FakeCameraOpener(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::shared_ptr<Hold> hold;  // the next open waits on it
    std::optional<std::string> error;

    asio::awaitable<std::expected<camera::CameraCapture, std::string>> open_camera(
        std::shared_ptr<VideoSource>, std::shared_ptr<FramesSink> frames) override {
        journal_->note("open camera");
        if (auto h = std::exchange(hold, nullptr)) co_await h->pass();
        if (error) co_return std::unexpected(*error);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(mutex_);
            stops_.push_back(stop);
        }
        frames->send({0, 0xff, 0xd8});
        co_return camera::CameraCapture(stop);
    }
    std::size_t opened() const {
        std::lock_guard lock(mutex_);
        return stops_.size();
    }
    bool stopped(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return stops_.at(index)->load();
    }

private:
    std::shared_ptr<Journal> journal_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<std::atomic<bool>>> stops_;
};

class FakeScreenCapture final : public screen::ScreenCaptureHandle {
public:
    FakeScreenCapture(std::shared_ptr<Journal> journal, int number) : journal_(std::move(journal)), number_(number) {}
    ~FakeScreenCapture() override { journal_->note("stop screen capture " + std::to_string(number_)); }

private:
    std::shared_ptr<Journal> journal_;
    int number_;
};

// Each open is one pick: it may wait on a hold (the picker is open), fail, or honour the
// leg's abandon.
class FakeScreenOpener final : public screen::ScreenOpener {
public:
    explicit FakeScreenOpener(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::shared_ptr<Hold> hold;
    std::optional<std::string> error;
    // The picture a new capture delivers at once, as a pipeline does on start; none: it stays still.
    std::optional<Size> first_picture = Size{1280, 720};

    asio::awaitable<std::expected<std::unique_ptr<screen::ScreenCaptureHandle>, std::string>> open(
        screen::OnFrame on_frame, screen::OnEnd on_end, std::shared_ptr<screen::PickAbandon> abandon) override {
        const int number = ++opens_;
        journal_->note("pick screen " + std::to_string(number));
        if (auto h = std::exchange(hold, nullptr)) co_await h->pass();
        if (abandon->fired()) co_return std::unexpected(std::string(screen::screen_cancelled));
        if (error) co_return std::unexpected(*error);
        {
            std::lock_guard lock(mutex_);
            ends_.push_back(std::move(on_end));
            frames_.push_back(on_frame);
        }
        if (first_picture) {
            const std::vector<std::uint8_t> rgba(std::size_t{first_picture->width} * first_picture->height * 4, 0x80);
            on_frame(rgba, first_picture->width, first_picture->height, static_cast<std::int32_t>(first_picture->width * 4));
        }
        co_return std::make_unique<FakeScreenCapture>(journal_, number);
    }
    // Plays the pipeline's end of stream of capture `index` (0-based).
    void end(std::size_t index) {
        screen::OnEnd on_end;
        {
            std::lock_guard lock(mutex_);
            on_end = ends_.at(index);
        }
        on_end();
    }
    int opens() const { return opens_; }

private:
    std::shared_ptr<Journal> journal_;
    std::atomic<int> opens_ = 0;
    std::mutex mutex_;
    std::vector<screen::OnEnd> ends_;
    std::vector<screen::OnFrame> frames_;
};

}  // namespace halvoren::call_leg::testing

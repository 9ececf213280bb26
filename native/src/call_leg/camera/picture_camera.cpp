/*
 * Loads a folder of JPEG files into memory when a node is opened, then hands them out on a timer
 * through the same calls a kernel device answers. `stream_on` sets the time of the first picture,
 * `wait` sleeps until that time, and `dequeue` moves it on and picks the next picture. Buffers are
 * the pictures themselves, so mapping and queueing have nothing to do.
 */
#include "call_leg/camera/picture_camera.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace halvoren::call_leg::camera {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PictureNode final : public V4l2Node {
public:
    explicit PictureNode(std::vector<std::vector<std::uint8_t>> pictures) : pictures_(std::move(pictures)) {}
    std::optional<std::vector<std::uint32_t>> formats() override { return std::vector<std::uint32_t>{mjpg}; }
    std::optional<PixelFormat> set_format(PixelFormat wanted) override { return wanted; }
    bool map_buffers(std::uint32_t) override { return true; }
    std::uint32_t buffer_count() const override { return static_cast<std::uint32_t>(pictures_.size()); }
    std::span<const std::uint8_t> buffer(std::uint32_t index) const override { return pictures_.at(index); }
    bool queue(std::uint32_t) override { return true; }
    bool stream_on() override {
        next_ = Clock::now();
        return true;
    }
    WaitOutcome wait(std::chrono::milliseconds at_most) override {
        // When the picture is due after the time limit, this sleeps the whole limit and reports a
        // timeout; `next_` stays put, so a later wait can still reach it.
        if (next_ > Clock::now() + at_most) {
            std::this_thread::sleep_for(at_most);
            return WaitOutcome::timed_out;
        }
        std::this_thread::sleep_until(next_);
        return WaitOutcome::ready;
    }
    std::optional<Dequeued> dequeue() override {
        // The step counts from the planned time, not from now, so a late reader catches up: after
        // a 100 ms pause, about three pictures come without waiting.
        next_ += std::chrono::milliseconds(33);
        // With three pictures the index runs 0, 1, 2, 0. The modulo needs at least one picture,
        // which `open` ensures by refusing an empty folder.
        const std::uint32_t index = shown_++ % buffer_count();
        return Dequeued{index, static_cast<std::uint32_t>(pictures_[index].size())};
    }

private:
    std::vector<std::vector<std::uint8_t>> pictures_;
    Clock::time_point next_;
    std::uint32_t shown_ = 0;
};

class PictureCameras final : public V4l2Devices {
public:
    std::optional<std::vector<std::string>> list(const std::string& dir) override {
        std::error_code error;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
        // A folder that cannot be opened gives an end iterator, so the loop is skipped and the
        // error is seen here.
        if (error) return std::nullopt;
        return names;
    }
    std::unique_ptr<V4l2Node> open(const std::string& path) override {
        std::error_code error;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.path().extension() == ".jpg") files.push_back(entry.path());
        if (error || files.empty()) return nullptr;
        // Directory order is unspecified. The sort compares text, so "10.jpg" plays before
        // "2.jpg".
        std::ranges::sort(files);
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return std::make_unique<PictureNode>(std::move(pictures));
    }
};

}  // namespace

std::shared_ptr<V4l2Devices> picture_cameras() { return std::make_shared<PictureCameras>(); }

}  // namespace halvoren::call_leg::camera

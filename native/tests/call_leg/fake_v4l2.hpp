#pragma once
// A model of V4L2 device nodes: what each node lists and answers, the frames it delivers, and
// a journal of the calls the camera made.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "call_leg/camera/v4l2.hpp"

namespace halvoren::call_leg::testing {

struct FakeFrame {
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> bytes_used;  // none: the size of `bytes`
    std::chrono::milliseconds after{0};        // on the node's clock, after the previous frame
    bool fails = false;                        // the dequeue fails instead
};

struct NodeScript {
    bool opens = true;
    std::optional<std::vector<std::uint32_t>> formats = std::vector<std::uint32_t>{camera::mjpg};
    // What the driver puts in force for a request; none: it refuses.
    std::optional<camera::PixelFormat> in_force = camera::PixelFormat{1280, 720, camera::mjpg};
    bool maps = true;
    std::uint32_t buffers = 4;
    std::uint32_t buffer_size = 4096;
    bool stream_fails = false;
    std::vector<FakeFrame> frames;
    // After the frames: time-outs (the camera stays silent) or a failed wait (unplugged).
    bool unplug_after_frames = false;
    // Real time a wait takes when no frame is left, so a stop can be seen.
    std::chrono::milliseconds idle_wait{5};
};

class FakeV4l2 final : public camera::V4l2Devices {
public:
    std::optional<std::vector<std::string>> entries = std::vector<std::string>{};
    std::map<std::string, NodeScript> nodes;  // by full path
    // The clock the capture reads; every dequeued frame moves it on by the frame's `after`.
    std::chrono::steady_clock::time_point now{};

    std::optional<std::vector<std::string>> list(const std::string&) override { return entries; }

    std::unique_ptr<camera::V4l2Node> open(const std::string& path) override {
        note("open " + path);
        auto found = nodes.find(path);
        if (found == nodes.end() || !found->second.opens) return nullptr;
        return std::make_unique<Node>(*this, path, found->second);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool called(const std::string& call) const {
        for (const auto& c : calls())
            if (c == call) return true;
        return false;
    }
    std::chrono::steady_clock::time_point clock() const {
        std::lock_guard lock(mutex_);
        return now;
    }
    void note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now += by;
    }

private:
    class Node final : public camera::V4l2Node {
    public:
        Node(FakeV4l2& owner, std::string path, NodeScript script)
            : owner_(owner), path_(std::move(path)), script_(std::move(script)) {}
        ~Node() override { owner_.note("release " + path_); }
        std::optional<std::vector<std::uint32_t>> formats() override { return script_.formats; }
        std::optional<camera::PixelFormat> set_format(camera::PixelFormat) override { return script_.in_force; }
        bool map_buffers(std::uint32_t) override {
            if (!script_.maps) return false;
            buffers_.assign(script_.buffers, std::vector<std::uint8_t>(script_.buffer_size));
            return true;
        }
        std::uint32_t buffer_count() const override { return static_cast<std::uint32_t>(buffers_.size()); }
        std::span<const std::uint8_t> buffer(std::uint32_t index) const override { return buffers_.at(index); }
        bool queue(std::uint32_t index) override { return index < buffers_.size(); }
        bool stream_on() override {
            owner_.note("stream on " + path_);
            return !script_.stream_fails;
        }
        camera::WaitOutcome wait(std::chrono::milliseconds) override {
            if (next_ < script_.frames.size()) return camera::WaitOutcome::ready;
            std::this_thread::sleep_for(script_.idle_wait);
            return script_.unplug_after_frames ? camera::WaitOutcome::failed : camera::WaitOutcome::timed_out;
        }
        std::optional<camera::Dequeued> dequeue() override {
            const auto& frame = script_.frames.at(next_++);
            if (frame.fails) return std::nullopt;
            owner_.advance(frame.after);
            const std::uint32_t index = next_ % buffer_count();
            auto& target = buffers_[index];
            std::copy_n(frame.bytes.begin(), std::min(frame.bytes.size(), target.size()), target.begin());
            return camera::Dequeued{index, frame.bytes_used.value_or(static_cast<std::uint32_t>(frame.bytes.size()))};
        }

    private:
        FakeV4l2& owner_;
        std::string path_;
        NodeScript script_;
        std::vector<std::vector<std::uint8_t>> buffers_;
        std::size_t next_ = 0;
    };

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace halvoren::call_leg::testing

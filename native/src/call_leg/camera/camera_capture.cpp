/*
 * Runs a camera on a detached thread and holds the caller until the outcome of the start is known.
 * open starts capture_thread, which chooses a device, maps its buffers and lets CaptureLoop pass
 * frames to the sink; Report carries one outcome back. From then on the handle steers the thread
 * through the stop flag alone, which the loop reads after a processed frame, a skipped one or an
 * empty wait. A failure before the first frame reaches the caller as a code, while a later one
 * just ends the thread.
 */
#include "call_leg/camera/camera_capture.hpp"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "call_leg/camera/device_choice.hpp"

namespace halvoren::call_leg::camera {

namespace {

// The thread's one report to `open`: success, or a failure code. Sent at most once; one sent
// after `open` gave up is dropped.
class Report {
public:
    void send(std::expected<void, std::string> outcome) {
        std::lock_guard lock(mutex_);
        // The first outcome stands: if the sink throws after the first frame, the camera_failed
        // sent by capture_thread changes nothing.
        if (outcome_ || ended_) return;
        outcome_ = std::move(outcome);
        changed_.notify_all();
    }
    void thread_ended() {
        std::lock_guard lock(mutex_);
        // Wakes open when the thread quits without sending, instead of leaving it to sit out the
        // deadline.
        ended_ = true;
        changed_.notify_all();
    }
    // None when the deadline passed or the thread ended without a report.
    std::optional<std::expected<void, std::string>> wait_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline, [&] { return outcome_.has_value() || ended_; });
        return outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::expected<void, std::string>> outcome_;
    bool ended_ = false;
};

// Owned by the thread itself, since open may return while the thread still runs.
struct ThreadState {
    std::shared_ptr<Report> report;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<V4l2Devices> devices;
    CaptureSettings settings;
    FrameSink sink;
};

enum class Step { go_on, end };

// Cycles the buffers of one device: a pass gives back the buffer held from the pass before, waits,
// then holds the next. The driver therefore does not own a buffer while the sink reads it.
class CaptureLoop {
public:
    CaptureLoop(ThreadState& state, std::unique_ptr<V4l2Node> node) : state_(state), node_(std::move(node)) {}

    void run() {
        for (;;) {
            if (once() == Step::end) return;
        }
    }

private:
    bool stopping() const { return state_.stop->load(); }

    Step fail() {
        if (!first_frame_) state_.report->send(std::unexpected(std::string(camera_failed)));
        return Step::end;
    }

    // Hands the previous buffer back (or queues them all and starts the stream the first time).
    bool requeue() {
        if (!streaming_) {
            // The whole set is queued before the stream starts, so the driver has somewhere to
            // write its first frames.
            for (std::uint32_t index = 0; index < node_->buffer_count(); ++index)
                if (!node_->queue(index)) return false;
            if (!node_->stream_on()) return false;
            streaming_ = true;
            return true;
        }
        // The exchange empties held_, so a pass that follows a timeout does not queue the same
        // buffer twice.
        if (auto index = std::exchange(held_, std::nullopt)) return node_->queue(*index);
        return true;
    }

    Step once() {
        if (!requeue()) return fail();
        switch (node_->wait(state_.settings.dequeue_wait)) {
            case WaitOutcome::timed_out: return stopping() ? Step::end : Step::go_on;
            case WaitOutcome::failed: return fail();
            case WaitOutcome::ready: break;
        }
        const auto frame = node_->dequeue();
        if (!frame || frame->index >= node_->buffer_count()) return fail();
        held_ = frame->index;
        // Success goes out before the sink runs, so open may return before the first picture is
        // handed over.
        if (!first_frame_) state_.report->send({});
        first_frame_ = true;

        const auto now = state_.settings.clock();
        // Time counts from the last processed frame, not the last one seen. With a 66 ms interval
        // and frames at 0, 33 and 66 ms, the first and third are processed and the second is
        // skipped. A skipped frame's buffer still goes back on the next pass.
        if (last_processed_ && now - *last_processed_ < state_.settings.interval)
            return stopping() ? Step::end : Step::go_on;
        last_processed_ = now;

        const auto bytes = node_->buffer(frame->index);
        // A driver claiming more bytes than the mapping holds would have us read past it.
        if (frame->bytes_used > bytes.size()) return Step::end;
        state_.sink(bytes.first(frame->bytes_used));
        return stopping() ? Step::end : Step::go_on;
    }

    ThreadState& state_;
    std::unique_ptr<V4l2Node> node_;
    bool streaming_ = false;
    bool first_frame_ = false;
    std::optional<std::uint32_t> held_;
    std::optional<std::chrono::steady_clock::time_point> last_processed_;
};

void capture(ThreadState& state) {
    auto node = open_device(*state.devices, state.settings.dir, state.settings.width, state.settings.height);
    if (!node) {
        state.report->send(std::unexpected(node.error()));
    } else if (!(*node)->map_buffers(state.settings.buffers)) {
        state.report->send(std::unexpected(std::string(camera_failed)));
    } else if (!state.stop->load()) {
        // Opening a device may outlast the first-frame wait; the flag is then already set and no
        // stream starts.
        CaptureLoop(state, std::move(*node)).run();
    }
    // The device (stream, buffers, node) goes first, here.
}

void capture_thread(ThreadState state) {
    // A throw on this thread would end the program: the camera ends instead, as if unplugged.
    try {
        capture(state);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halvoren: camera capture failed: %s\n", error.what());
        state.report->send(std::unexpected(std::string(camera_failed)));
    } catch (...) {
        std::fprintf(stderr, "halvoren: camera capture failed\n");
        state.report->send(std::unexpected(std::string(camera_failed)));
    }
    state.report->thread_ended();
    state.report.reset();
    state.stop.reset();
    state.sink = nullptr;
}

}  // namespace

std::expected<CameraCapture, std::string> open(std::shared_ptr<V4l2Devices> devices, CaptureSettings settings,
                                               FrameSink sink) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto report = std::make_shared<Report>();
    // Taken before the thread starts, so choosing and opening the device count against the same
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + settings.first_frame_wait;
    std::thread(capture_thread, ThreadState{report, stop, std::move(devices), std::move(settings), std::move(sink)})
        .detach();
    auto outcome = report->wait_until(deadline);
    if (!outcome) {
        // A detached thread cannot be joined, so it is left to notice the flag in its own time and
        // the caller is not held up.
        stop->store(true);
        return std::unexpected(std::string(camera_failed));
    }
    if (!*outcome) return std::unexpected(outcome->error());
    return CameraCapture(std::move(stop));
}

}  // namespace halvoren::call_leg::camera

// CPU of the leg's own video paths, each beside its floor measured in the same run:
//  camera: 720p MJPG at 30 fps through the capture thread, the decode into the track's source
//          and the local tile to the page (floor: the decode of the processed frames alone);
//  screen: a 2560x1440 source through the capture pipeline, the paced push and the preview
//          (floor: the same pipeline handing its frames to nobody).
// Also the time from a camera frame dequeued to its tile handed to the page channel.
// Usage: call_leg_own_video_bench [seconds]   (default 10 per measurement)
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "call_leg/camera/camera_capture.hpp"
#include "call_leg/camera/open_camera.hpp"
#include "call_leg/capture.hpp"
#include "call_leg/jpeg_encode.hpp"
#include "call_leg/screen/pipeline.hpp"
#include "call_leg/screen/screen_frames.hpp"
#include "timed_camera.hpp"

using namespace halvoren::call_leg;
using namespace std::chrono_literals;

namespace {

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU cores used while `run` lasts.
template <class F>
double cores_while(F run) {
    const double cpu = cpu_seconds();
    const auto start = Clock::now();
    run();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (cpu_seconds() - cpu) / wall;
}

class DropSource final : public VideoSource {
public:
    std::atomic<int> frames = 0;
    void capture(const VideoFrame&) override { ++frames; }
};

// Notes how long after its dequeue each tile reached the page channel.
class LatencyFrames final : public FramesSink {
public:
    explicit LatencyFrames(TimedCamera* camera) : camera_(camera) {}
    void send(std::vector<std::uint8_t>) override {
        if (!camera_) return;
        const auto now = Clock::now().time_since_epoch().count();
        std::lock_guard lock(mutex_);
        delays_us.push_back(double(now - camera_->dequeued_ns.load()) / 1000.0);
    }
    std::mutex mutex_;
    std::vector<double> delays_us;

private:
    TimedCamera* camera_;
};

void camera_bench(std::chrono::seconds window) {
    const auto jpeg = camera_jpeg();
    auto devices = std::make_shared<TimedCamera>(jpeg);
    auto source = std::make_shared<DropSource>();
    auto frames = std::make_shared<LatencyFrames>(devices.get());
    int processed = 0;
    const double path = cores_while([&] {
        camera::CaptureSettings settings;
        auto capture = camera::open(devices, settings, camera::camera_frame_sink(source, frames));
        if (!capture) std::fprintf(stderr, "camera did not open: %s\n", capture.error().c_str());
        std::this_thread::sleep_for(window);
        processed = source->frames.load();
    });
    // The floor: decoding the same number of frames, paced the same.
    DropSource floor_source;
    const double floor = cores_while([&] {
        const auto until = Clock::now() + window;
        auto next = Clock::now();
        while (Clock::now() < until) {
            (void)capture_jpeg(floor_source, jpeg);
            next += 66ms;
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<double> delays;
    {
        std::lock_guard lock(frames->mutex_);
        delays = frames->delays_us;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("camera 720p MJPG, 30 fps in: %d frames processed in %llds (%.1f/s), JPEG %zu bytes\n", processed,
                static_cast<long long>(window.count()), processed / double(window.count()), jpeg.size());
    std::printf("  capture + source + tile: %.3f cores; floor (decode alone): %.3f cores; ratio %.2f\n", path, floor,
                floor > 0 ? path / floor : 0.0);
    if (!delays.empty())
        std::printf("  dequeue to page channel: median %.0f us, p95 %.0f us, max %.0f us\n", delays[delays.size() / 2],
                    delays[delays.size() * 95 / 100], delays.back());
}

void screen_bench(std::chrono::seconds window) {
    const std::string source =
        "videotestsrc is-live=true pattern=ball ! capsfilter caps=\"video/x-raw,width=2560,height=1440,framerate=30/1\"";
    GMainContext* context = g_main_context_new();
    auto run_pipeline = [&](screen::OnFrame on_frame) {
        auto stream = screen::stream(-1, 0, std::move(on_frame), [] {}, {source, context});
        if (!stream) {
            std::fprintf(stderr, "screen pipeline did not start\n");
            return;
        }
        std::this_thread::sleep_for(window);
        gst_element_set_state(stream->pipeline.get(), GST_STATE_NULL);
    };
    auto pushed = std::make_shared<DropSource>();
    std::atomic<int> previews = 0;
    class CountFrames final : public FramesSink {
    public:
        explicit CountFrames(std::atomic<int>& n) : n_(n) {}
        void send(std::vector<std::uint8_t>) override { ++n_; }

    private:
        std::atomic<int>& n_;
    };
    auto frames = std::make_shared<CountFrames>(previews);
    auto handler = std::make_shared<screen::ScreenFrames>(pushed, frames);
    const double path = cores_while([&] {
        run_pipeline([handler](std::span<const std::uint8_t> rgba, std::uint32_t w, std::uint32_t h, std::int32_t s) {
            handler->on_frame(rgba, w, h, s);
        });
    });
    std::atomic<int> delivered = 0;
    const double floor = cores_while([&] { run_pipeline([&](auto, auto, auto, auto) { ++delivered; }); });
    g_main_context_unref(context);
    std::printf("screen 2560x1440 at 30 fps in: %.1f frames pushed/s, %d previews, %.1f frames/s out of the pipeline\n",
                pushed->frames.load() / double(window.count()), previews.load(),
                delivered.load() / double(window.count()));
    std::printf("  pipeline + push + preview: %.3f cores; floor (pipeline alone): %.3f cores; ratio %.2f\n", path,
                floor, floor > 0 ? path / floor : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds window(argc > 1 ? std::atoi(argv[1]) : 10);
    gst_init(nullptr, nullptr);
    camera_bench(window);
    screen_bench(window);
    return 0;
}

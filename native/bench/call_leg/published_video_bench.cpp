// CPU of a joined call leg that publishes its own video, against the same leg with its
// microphone only, in one run: the camera (720p MJPG at 30 fps from a timed test camera:
// capture, decode, local tile and the simulcast encode) and the screen share (a 2560x1440 test
// source through the capture pipeline, the paced push, the preview and the encode). The media
// server runs in a child process, so its decoders are not counted.
// Usage: call_leg_published_video_bench [seconds]   (default 15 per measurement)
//        call_leg_published_video_bench --serve     (the child: prints its address)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/camera/open_camera.hpp"
#include "call_leg/camera_command.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/media_client/local_video.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_connector.hpp"
#include "call_leg/screen/pipeline.hpp"
#include "call_leg/screen_command.hpp"
#include "framework/runtime.hpp"
#include "pulse_server.hpp"
#include "test_media_server.hpp"
#include "timed_camera.hpp"

using namespace halvoren;
using namespace std::chrono_literals;

namespace {

// Parent and child are the same program, so the server and the joining leg share this value
// without passing it along.
constexpr const char* token = "bench-token";

// The child's side. It prints the address with a flush, since the parent is blocked reading that
// line from a pipe, then stays in the getline loop until its input ends. No participants are
// added, so the leg receives no remote video that would add to its CPU.
int serve() {
    test_media_server::TestMediaServer server{token};
    std::cout << server.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

class NullEmitter final : public call_leg::Emitter {
public:
    void emit(std::string_view, const nlohmann::json&) override {}
};

// Counts local camera tiles and screen previews alike. The count is never reset, so each
// measurement takes the difference between two readings.
class CountingFrames final : public call_leg::FramesSink {
public:
    std::atomic<int> tiles = 0;
    void send(std::vector<std::uint8_t>) override { ++tiles; }
};

// A screen "picked" without a portal: the capture pipeline over a 2560x1440 test source.
class TestScreen final : public call_leg::screen::ScreenOpener {
public:
    // Completes without suspending, since there is no picker to wait for; the abandon handle is
    // therefore ignored.
    asio::awaitable<std::expected<std::unique_ptr<call_leg::screen::ScreenCaptureHandle>, std::string>> open(
        call_leg::screen::OnFrame on_frame, call_leg::screen::OnEnd on_end,
        std::shared_ptr<call_leg::screen::PickAbandon>) override {
        auto stream = call_leg::screen::stream(
            -1, 0, std::move(on_frame), std::move(on_end),
            {"videotestsrc is-live=true pattern=ball ! capsfilter caps=\"video/x-raw,width=2560,height=1440,framerate=30/1\"",
             nullptr});
        if (!stream) co_return std::unexpected(std::string("screen-failed"));
        co_return std::make_unique<Capture>(std::move(*stream));
    }

private:
    struct Capture final : call_leg::screen::ScreenCaptureHandle {
        explicit Capture(call_leg::screen::Stream s) : stream(std::move(s)) {}
        // The destructor's body runs before the stream member is released, so the pipeline is
        // stopped first. GStreamer requires an element to be in the NULL state before its last
        // reference goes.
        ~Capture() override { gst_element_set_state(stream.pipeline.get(), GST_STATE_NULL); }
        call_leg::screen::Stream stream;
    };
};

// User plus system time of all threads in this process. RUSAGE_SELF leaves out child processes,
// which is what keeps the media server out of the figures.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Average number of cores in use while the calling thread sleeps: 3 s of CPU over 15 s gives 0.2.
// It divides by the measured time because a sleep can last longer than asked.
double cores_over(std::chrono::seconds window) {
    const double cpu = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    return (cpu_seconds() - cpu) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the coroutine on the runtime's tasks and blocks the caller until it ends; an exception
// thrown inside is rethrown here. Meant for the main thread, as calling it from a task would hold
// up one of the threads that do the work.
template <class T>
T await(asio::awaitable<T> work) {
    return asio::co_spawn(framework::Runtime::instance().tasks(), std::move(work), asio::use_future).get();
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything else is set up, so the child becomes a plain server without
    // GStreamer, sound or a leg.
    if (argc > 1 && std::string(argv[1]) == "--serve") return serve();
    const std::chrono::seconds window(argc > 1 ? std::atoi(argv[1]) : 15);
    gst_init(nullptr, nullptr);

    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return 1;
    // Forked before the sound server, the runtime and the leg are started; the child then replaces
    // itself with a fresh copy of this program.
    const pid_t child = fork();
    if (child == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // Without this the child would hold the write end of its own input open and would never
        // see it end.
        close(to_child[1]);
        close(from_child[0]);
        execl("/proc/self/exe", argv[0], "--serve", static_cast<char*>(nullptr));
        // Reached only if execl fails. It skips the exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    close(to_child[0]);
    // With the parent's copy of the write end closed, the read loop below ends if the child dies
    // before printing an address, and url stays empty.
    close(from_child[1]);
    std::string url;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') url += c;
    if (url.empty()) return 1;

    media_client::testing::PulseServer pulse;
    if (!pulse.running()) return 1;
    auto audio = std::make_shared<media_client::EngineAudioInput>(
        [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
    auto camera_device = std::make_shared<call_leg::TimedCamera>(call_leg::camera_jpeg());
    // The same audio object goes to the leg, the room connector and the video maker. The empty
    // list is the place for remote video handlers, which this run does not need.
    call_leg::CallLegServices services{audio,
                                       std::make_shared<media_client::EngineRoomConnector>(audio),
                                       {},
                                       std::make_shared<media_client::EngineVideoMaker>(audio),
                                       std::make_shared<call_leg::camera::V4l2CameraOpener>(camera_device),
                                       std::make_shared<TestScreen>()};
    call_leg::AppHandle app{std::make_shared<NullEmitter>(), std::make_shared<call_leg::CallLeg>(std::move(services))};
    auto frames = std::make_shared<CountingFrames>();
    // The microphone is opened first, and the join is not tried if that fails.
    if (!call_leg::call_open_microphone(app) || !await(call_leg::call_connect(app, url, token, frames))) {
        std::fprintf(stderr, "the leg did not join\n");
        return 1;
    }
    std::this_thread::sleep_for(3s);
    // Measured with the microphone on and no video. This is the floor that both later figures are
    // compared with, so it has to come before the camera is turned on.
    const double idle = cores_over(window);

    if (auto on = await(call_leg::call_set_camera(app, true, frames)); !on) {
        std::fprintf(stderr, "camera: %s\n", on.error().c_str());
        return 1;
    }
    // Lets start-up work pass before the tile count and the CPU time are read.
    std::this_thread::sleep_for(3s);
    int tiles = frames->tiles;
    const double camera = cores_over(window);
    // Tiles per second over the requested window: 300 new tiles in 15 s give 20.
    const double camera_tiles = (frames->tiles - tiles) / double(window.count());
    (void)await(call_leg::call_set_camera(app, false, frames));

    // The camera has been switched off by now, so this figure holds the screen share and the
    // microphone alone.
    if (auto on = await(call_leg::call_set_screen_share(app, true, frames)); !on) {
        std::fprintf(stderr, "screen: %s\n", on.error().c_str());
        return 1;
    }
    std::this_thread::sleep_for(3s);
    tiles = frames->tiles;
    const double screen = cores_over(window);
    const double previews = (frames->tiles - tiles) / double(window.count());
    (void)await(call_leg::call_set_screen_share(app, false, frames));

    std::printf("joined leg, microphone only (the floor): %.3f cores\n", idle);
    std::printf("camera on (720p MJPG 30 fps in, simulcast published): %.3f cores, %.1f local tiles/s; "
                "above the floor %.3f cores; ratio %.2f\n",
                camera, camera_tiles, camera - idle, idle > 0 ? camera / idle : 0.0);
    std::printf("screen share on (2560x1440 source, published): %.3f cores, %.1f previews/s; above the floor %.3f "
                "cores; ratio %.2f\n",
                screen, previews, screen - idle, idle > 0 ? screen / idle : 0.0);

    call_leg::call_close(*app.state);
    std::this_thread::sleep_for(1s);
    // Ends the child's input, which lets its getline loop finish. It must come before waitpid,
    // which would otherwise wait forever.
    close(to_child[1]);
    int status = 0;
    waitpid(child, &status, 0);
    // _exit does not flush stdio, so without this the printed results could be lost when the
    // output is a pipe or a file.
    std::fflush(stdout);
    // Leaves without running destructors or exit handlers, so threads still running are not caught
    // in a teardown.
    _exit(0);
}

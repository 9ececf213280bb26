// CPU use of a joined call leg that receives four remote 720p cameras and forwards their tiles
// to the page. The media server runs in a child process (its encoders are not counted); the leg
// runs here with the real media client, the real sound layer on a private sound server, and
// the remote-video forwarders. Prints the CPU of this process over the measured window.
// Usage: call_leg_four_camera_bench [seconds] [camera fps]   (defaults 20 and 30)
//        call_leg_four_camera_bench --serve <fps>             (the child: prints its address)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "call_leg/audio_device/pulse_audio_device.hpp"
#include "call_leg/call_leg.hpp"
#include "call_leg/connect.hpp"
#include "call_leg/jpeg_decode.hpp"
#include "call_leg/lifecycle.hpp"
#include "call_leg/media_client/platform_audio.hpp"
#include "call_leg/media_client/room_connector.hpp"
#include "call_leg/remote_video_handler.hpp"
#include "framework/runtime.hpp"
#include "pulse_server.hpp"
#include "test_media_server.hpp"

using namespace halvoren;
using namespace std::chrono_literals;

namespace {

constexpr const char* token = "bench-token";
constexpr int cameras = 4;

int serve(int fps) {
    test_media_server::TestMediaServer server{token};
    for (int i = 1; i <= cameras; ++i) {
        const std::string identity = "u" + std::to_string(i) + ":laptop";
        server.add_participant(identity, "Camera " + std::to_string(i));
        server.publish(identity, signal::CAMERA, fps, 1280, 720);
    }
    std::cout << server.url() << std::endl;
    // Runs until the parent closes our input.
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

class NullEmitter final : public call_leg::Emitter {
public:
    void emit(std::string_view, const nlohmann::json&) override {}
};

// Counts tiles per key and keeps the size of the last picture of each.
class CountingFrames final : public call_leg::FramesSink {
public:
    void send(std::vector<std::uint8_t> message) override {
        if (message.empty() || message.size() < 1u + message[0]) return;
        std::string key(message.begin() + 1, message.begin() + 1 + message[0]);
        std::lock_guard lock(mutex_);
        auto& entry = per_key_[key];
        ++entry.tiles;
        entry.bytes += message.size();
        if (entry.tiles % 30 == 1) entry.last = std::move(message);
    }
    struct Entry {
        std::uint64_t tiles = 0;
        std::uint64_t bytes = 0;
        std::vector<std::uint8_t> last;
    };
    std::map<std::string, Entry> snapshot() {
        std::lock_guard lock(mutex_);
        return per_key_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Entry> per_key_;
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--serve") return serve(std::atoi(argv[2]));
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int fps = argc > 2 ? std::atoi(argv[2]) : 30;

    // The server child: its address comes back on a pipe; closing our end of its input stops it.
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[1]);
        close(from_child[0]);
        const std::string rate = std::to_string(fps);
        execl("/proc/self/exe", argv[0], "--serve", rate.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    std::string url;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') url += c;
    if (url.empty()) {
        std::fprintf(stderr, "the media server did not start\n");
        return 1;
    }

    media_client::testing::PulseServer pulse;
    if (!pulse.running()) {
        std::fprintf(stderr, "the private sound server did not start (is pulseaudio installed?)\n");
        return 1;
    }
    auto audio = std::make_shared<media_client::EngineAudioInput>(
        [](webrtc::TaskQueueFactory&) { return audio_device::create_pulse_audio_device(); });
    call_leg::CallLegServices services{audio, std::make_shared<media_client::EngineRoomConnector>(audio),
                                       {std::make_shared<call_leg::RemoteVideoHandler>()}};
    call_leg::AppHandle app{std::make_shared<NullEmitter>(), std::make_shared<call_leg::CallLeg>(std::move(services))};
    auto frames = std::make_shared<CountingFrames>();
    if (auto opened = call_leg::call_open_microphone(app); !opened) {
        std::fprintf(stderr, "microphone: %s\n", opened.error().c_str());
        return 1;
    }
    auto joined = asio::co_spawn(framework::Runtime::instance().tasks(),
                                 call_leg::call_connect(app, url, token, frames), asio::use_future);
    if (joined.wait_for(30s) != std::future_status::ready || !joined.get()) {
        std::fprintf(stderr, "the leg did not join\n");
        return 1;
    }

    // Let every camera arrive and the bandwidth estimate settle before measuring.
    const auto settle_until = std::chrono::steady_clock::now() + 30s;
    while (frames->snapshot().size() < cameras && std::chrono::steady_clock::now() < settle_until)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(5s);

    const auto before = frames->snapshot();
    const double cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_before;
    const auto after = frames->snapshot();

    std::printf("Joined leg receiving %d remote cameras (sent at 1280x720, %d fps), %d s measured\n", cameras, fps,
                seconds);
    std::uint64_t all_tiles = 0;
    for (const auto& [key, entry] : after) {
        const auto earlier = before.contains(key) ? before.at(key) : CountingFrames::Entry{};
        const auto tiles = entry.tiles - earlier.tiles;
        all_tiles += tiles;
        std::uint32_t width = 0, height = 0;
        if (!entry.last.empty()) {
            auto picture = call_leg::decode_jpeg_rgba(std::span(entry.last).subspan(1u + entry.last[0]));
            if (picture) {
                width = picture->width;
                height = picture->height;
            }
        }
        std::printf("  %-12s %6.1f tiles/s  %6.1f KB/tile  last tile %ux%u\n", key.c_str(), tiles / wall,
                    tiles ? (entry.bytes - earlier.bytes) / 1024.0 / tiles : 0.0, width, height);
    }
    std::printf("  all          %6.1f tiles/s\n", all_tiles / wall);
    std::printf("CPU of the leg's process: %.2f cores (%.1f%% of one core; aim: under one core)\n", cpu / wall,
                100.0 * cpu / wall);

    call_leg::call_close(*app.state);
    const auto release_until = std::chrono::steady_clock::now() + 10s;
    while (audio->current_engine() && std::chrono::steady_clock::now() < release_until) std::this_thread::sleep_for(50ms);
    close(to_child[1]);
    int status = 0;
    waitpid(child, &status, 0);
    std::fflush(stdout);
    // The engine's threads and the runtime's pools are left to the process's end.
    _exit(0);
}

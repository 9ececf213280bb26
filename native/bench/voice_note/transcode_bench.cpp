// Times the conversion of a 60-second voice note (and of the longest note the page
// records) in each format a web view records. Prints wall and CPU seconds per call.
#include "voice_note/transcode.hpp"
#include "voice_note/voice_to_m4a.hpp"

#include "framework/runtime.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using halvoren::voice_note::Bytes;

struct Format {
    const char* name;
    const char* tail;
};

const Format kFormats[] = {
    {"webm/opus", "opusenc ! webmmux"},
    {"mp4/aac", "avenc_aac ! aacparse ! mp4mux"},
    {"wav", "wavenc"},
};

Bytes record(const std::filesystem::path& dir, const Format& format, int seconds) {
    const auto file = dir / "recording";
    // A tenth of a second per buffer at 48 kHz mono, as a microphone recording.
    std::string command = "gst-launch-1.0 -q audiotestsrc wave=sine freq=440 samplesperbuffer=4800 num-buffers=" +
                          std::to_string(seconds * 10) + " ! audio/x-raw,rate=48000,channels=1 ! " + format.tail +
                          " ! filesink location='" + file.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "could not record: %s\n", command.c_str());
        std::exit(1);
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);  // every thread, GStreamer's streaming threads included
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Sample {
    double wall;
    double cpu;
};

template <class Convert>
std::vector<Sample> measure(int runs, std::size_t& output_size, Convert convert) {
    std::vector<Sample> samples;
    for (int i = 0; i < runs; ++i) {
        double cpu_before = cpu_seconds();
        auto start = std::chrono::steady_clock::now();
        auto result = convert();
        std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        double cpu = cpu_seconds() - cpu_before;
        if (!result) {
            std::fprintf(stderr, "conversion failed: %s\n", result.error().c_str());
            std::exit(1);
        }
        output_size = result->size();
        samples.push_back({wall.count(), cpu});
    }
    return samples;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print_row(const char* what, const char* format, int seconds, std::size_t input, std::size_t output,
               const std::vector<Sample>& samples) {
    std::vector<double> walls, cpus;
    for (const auto& s : samples) {
        walls.push_back(s.wall);
        cpus.push_back(s.cpu);
    }
    std::printf("%-13s %-10s %4d s %8.1f kB %7.1f kB %5zu %10.3f %10.3f %10.3f %10.3f\n", what, format, seconds,
                static_cast<double>(input) / 1024, static_cast<double>(output) / 1024, samples.size(), median(walls),
                *std::min_element(walls.begin(), walls.end()), *std::max_element(walls.begin(), walls.end()),
                median(cpus));
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    char pattern[] = "/tmp/voice-note-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path scratch = pattern;
    // voice_to_m4a makes its directories in the system temporary directory: keep them here.
    ::setenv("TMPDIR", scratch.c_str(), 1);

    halvoren::voice_note::TranscodeSettings settings;
    settings.temp_dir = scratch;
    // The 5 s time-out is what is measured against, not a limit on the benchmark.
    settings.timeout = std::chrono::seconds(120);

    std::printf("%-13s %-10s %6s %11s %10s %5s %10s %10s %10s %10s\n", "call", "input", "length", "in", "out", "runs",
                "wall_med_s", "wall_min_s", "wall_max_s", "cpu_med_s");
    std::size_t output = 0;
    for (const auto& format : kFormats) {
        Bytes recording = record(scratch, format, 60);
        // One untimed call loads the plugins, as the first voice note of a session does.
        (void)halvoren::voice_note::transcode_with(recording, settings);
        auto samples = measure(runs, output, [&] { return halvoren::voice_note::transcode_with(recording, settings); });
        print_row("transcode", format.name, 60, recording.size(), output, samples);
    }

    Bytes webm = record(scratch, kFormats[0], 60);
    // For comparison only: the encoder's fast coder instead of its default two-loop search.
    auto fast_settings = settings;
    fast_settings.launch_line =
        "filesrc name=src ! decodebin ! audioconvert ! audioresample ! {encoder} aac-coder=fast bitrate=64000 ! "
        "aacparse ! mp4mux faststart=true ! filesink name=sink";
    auto fast = measure(runs, output, [&] { return halvoren::voice_note::transcode_with(webm, fast_settings); });
    print_row("fast coder", kFormats[0].name, 60, webm.size(), output, fast);

    auto command = measure(runs, output, [&] {
        return asio::co_spawn(halvoren::framework::Runtime::instance().tasks(),
                              halvoren::voice_note::voice_to_m4a(webm), asio::use_future)
            .get();
    });
    print_row("voice_to_m4a", kFormats[0].name, 60, webm.size(), output, command);

    // The page records up to five minutes; each encoder gets 5 s.
    Bytes longest = record(scratch, kFormats[0], 300);
    auto samples = measure(1, output, [&] { return halvoren::voice_note::transcode_with(longest, settings); });
    print_row("transcode", kFormats[0].name, 300, longest.size(), output, samples);

    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    halvoren::framework::Runtime::instance().stop();
    return 0;
}

// JPEG tile encoding on one core: how many remote-camera tiles a second, and the time of one.
// Usage: call_leg_tile_bench [frames]   (default 600)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "call_leg/i420_buffer.hpp"
#include "call_leg/jpeg_encode.hpp"
#include "call_leg/tile_frame.hpp"

using namespace halvoren::call_leg;

namespace {

// A moving picture with edges and gradients, so the encoder does realistic work.
std::shared_ptr<I420Buffer> synthetic_frame(std::uint32_t width, std::uint32_t height, int n) {
    auto frame = I420Buffer::create(width, height);
    const auto& p = frame->planes();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Squares of 40 pixels alternate between 0 and 1: with n and y at 0, x 39 gives 0 and
            // x 40 gives 1. Raising n by 5 moves the edges 15 pixels to the left.
            const unsigned block = ((x + n * 3) / 40 + (y / 40)) & 1;
            // The cast keeps the low 8 bits, so the gradient climbs and starts over: (x + y + n) /
            // 4 reaches 256 at a sum of 1024 and wraps to 0. Rows are placed by stride, which may
            // be larger than the width.
            p.y[y * p.stride_y + x] = static_cast<std::uint8_t>((x + y + n) / 4 + block * 60 + ((x * 7 + y * 13) % 9));
        }
    }
    for (std::uint32_t y = 0; y < frame->chroma_height(); ++y) {
        for (std::uint32_t x = 0; x < frame->chroma_width(); ++x) {
            // Chroma stays between 96 and 159: the remainder runs from 0 to 63, on top of 128 -
            // 32.
            p.u[y * p.stride_u + x] = static_cast<std::uint8_t>(128 + ((x + n) % 64) - 32);
            p.v[y * p.stride_v + x] = static_cast<std::uint8_t>(128 + ((y + n) % 64) - 32);
        }
    }
    return frame;
}

void run(const char* label, std::uint32_t width, std::uint32_t height, const TileProfile& profile, int frames) {
    std::vector<std::shared_ptr<I420Buffer>> inputs;
    // Made before the clock starts, so drawing is not timed. n goes from 0 to 35 in steps of 5, so
    // successive inputs differ.
    for (int i = 0; i < 8; ++i) inputs.push_back(synthetic_frame(width, height, i * 5));
    const auto prefix = *tile_frame("u123:device7");
    std::size_t bytes = 0;
    // Ten untimed encodes go first, to keep one-time set-up costs out of the result; their byte
    // count is thrown away below.
    for (int i = 0; i < 10; ++i) bytes += encode_jpeg(*inputs[i % 8], prefix, profile.max_size, profile.quality)->size();
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        auto tile = encode_jpeg(*inputs[i % 8], prefix, profile.max_size, profile.quality);
        if (!tile) {
            std::fprintf(stderr, "encode failed\n");
            std::exit(1);
        }
        bytes += tile->size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // As an example, 600 frames in 3 s print as 200.0 frames/s and 5.00 ms/frame.
    std::printf("%-34s %6d frames  %8.1f frames/s  %6.2f ms/frame  %6.1f KB/tile\n", label, frames,
                frames / seconds, seconds * 1000.0 / frames, bytes / 1024.0 / frames);
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    std::printf("JPEG tile encoding, one thread (aim: at least 200 frames/s for 1280x720)\n");
    run("1280x720 remote camera (q70)", 1280, 720, remote_camera_profile, frames);
    run("1920x1080 -> 1280x720 camera (q70)", 1920, 1080, remote_camera_profile, frames / 2);
    run("1280x720 remote screen (q88)", 1280, 720, remote_screen_share_profile, frames / 2);
    return 0;
}

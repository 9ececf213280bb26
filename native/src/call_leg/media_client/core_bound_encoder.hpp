#pragma once
// Video encoders told how many cores this process may really run on. The engine counts the
// machine's online cores; under a CPU affinity mask (a container, a CI runner, taskset) that is
// more than the process gets (so is a CPU quota), and a multi-threaded encoder then starts more threads than there
// are cores, whose row-by-row waiting spins on the cores the window's thread needs.
#include <api/video_codecs/video_encoder_factory.h>

#include <memory>
#include <optional>
#include <string_view>

namespace halvoren::media_client {

// The cores this process may use: its affinity mask, lowered by its control group's CPU
// quota where one is set; at least 1.
int usable_cores();

// The whole cores a control group's "cpu.max" ("<quota> <period>", or "max <period>") allows,
// rounded up; none when there is no quota or the text is not of that form.
std::optional<int> quota_cores(std::string_view cpu_max);

// The cores an encoder is told: what the engine offers, never more than `usable`, at least 1.
int encoder_cores(int offered, int usable);

// Wraps `inner` so each encoder it makes is initialised with encoder_cores(offered, usable).
std::unique_ptr<webrtc::VideoEncoderFactory> core_bound_encoder_factory(
    std::unique_ptr<webrtc::VideoEncoderFactory> inner, int usable);

}  // namespace halvoren::media_client

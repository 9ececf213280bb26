/*
 * Asks the sound server for its recording sources over a main loop and connection that live for
 * one call. list_sources turns the loop by hand on the calling thread, first until the connection
 * settles, then until on_source has seen the end of the list. The callback runs inside those
 * turns, so Listing needs no lock.
 */
#include "call_leg/audio_device/pulse_sources.hpp"

#include <chrono>
#include <thread>

namespace halvoren::audio_device {

namespace {
struct Listing {
    std::vector<PulseSource> sources;
    bool done = false;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* listing = static_cast<Listing*>(data);
    if (eol != 0 || !info) {
        listing->done = true;
        return;
    }
    // PA_INVALID_INDEX means the source monitors no sink; any other value marks the echo of an
    // output.
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;
    listing->sources.push_back({info->name ? info->name : "", info->description ? info->description : ""});
}
}  // namespace

std::expected<std::vector<PulseSource>, std::string> list_sources(const PulseLibrary& pulse) {
    using clock = std::chrono::steady_clock;
    // One deadline covers both waits: if connecting takes 2 s, listing has 1 s left.
    const auto deadline = clock::now() + std::chrono::seconds(3);
    pa_mainloop* loop = pulse.mainloop_new();
    pa_context* context = pulse.context_new(pulse.mainloop_get_api(loop), "halvoren");
    // This answer stands for a refused connect, a failed or terminated context and a timeout while
    // connecting; only a ready context replaces it.
    std::expected<std::vector<PulseSource>, std::string> result =
        std::unexpected("the sound server is not running");
    if (pulse.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        // Each turn of the loop is non-blocking, so a silent server cannot hold it past the
        // deadline; the 1 ms sleep keeps the wait from spinning.
        while (clock::now() < deadline) {
            state = pulse.context_get_state(context);
            if (state == PA_CONTEXT_READY || state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) break;
            { pulse.mainloop_iterate(loop, 0, nullptr); std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
        }
        if (state == PA_CONTEXT_READY) {
            Listing listing;
            pa_operation* op = pulse.context_get_source_info_list(context, on_source, &listing);
            while (op && !listing.done && clock::now() < deadline) { pulse.mainloop_iterate(loop, 0, nullptr); std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
            if (op) pulse.operation_unref(op);
            if (listing.done)
                result = std::move(listing.sources);
            else
                result = std::unexpected("the sound server did not list its sources");
        }
        pulse.context_disconnect(context);
    }
    pulse.context_unref(context);
    pulse.mainloop_free(loop);
    return result;
}

}  // namespace halvoren::audio_device

// Raw-byte channel messages from a native thread to a page in a real window, and small JSON round
// trips. Prints throughput and latency figures. Run under a display (tests/with-display.sh).
#include "bench_page.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/bridge_plugin.hpp"
#include "framework/bridge/scheme_response.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace bridge = halvoren::framework::bridge;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

namespace {

// One bench_stream run. The handler creates it, the sending thread fills start and sent, bench_ack
// fills latency_ms and bench_phase_done sets end. Both vectors are indexed by sequence number, and
// a latency of -1 means that message was not acknowledged.
struct Phase {
    std::size_t count = 0, size = 0;
    double rate = 0;
    Clock::time_point start, end;
    std::vector<Clock::time_point> sent;
    std::vector<double> latency_ms;
};

// Gathered by handle() while the page runs, then read by report() after the loop in main ends. The
// page drives one phase at a time, so the last element of phases is the one in progress.
struct Bench {
    std::mutex mutex;
    std::vector<Phase> phases;
    std::vector<Clock::time_point> echo_arrivals;
    std::string error;
    bool finished = false;
};

// Nearest-rank percentile on its own sorted copy, so the caller's order is kept. With 300 values,
// p = 0.99 gives 0.99 * 299 + 0.5 = 296.51, which truncates to index 296. An empty input gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Answers the bench commands sent by the page. True means the call has been answered, even with a
// failure; false means the name is not one of these commands.
bool handle(Bench& bench, bridge::Call& call) {
    const Json& args = call.arguments();
    if (call.name == "bench_stream") {
        auto frames = bridge::ArgReader(call).required<bridge::Channel>("frames");
        if (!frames) return call.responder.fail(frames.error()), true;
        std::size_t index;
        {
            std::lock_guard lock(bench.mutex);
            Phase p{args.value("count", 0u), args.value("size", 0u), args.value("rate", 0.0)};
            // Sized once, before the thread starts, so that sends and acknowledgements write to
            // existing elements and nothing reallocates during the phase.
            p.sent.resize(p.count);
            p.latency_ms.assign(p.count, -1);
            bench.phases.push_back(std::move(p));
            // The thread gets an index, not a reference, because a push_back may move the phases.
            index = bench.phases.size() - 1;
        }
        // The command is answered before streaming starts: the page first awaits this reply and
        // then waits for the expected number of messages.
        call.responder.ok(nullptr);
        std::thread([&bench, index, channel = *frames] {
            Phase& p = bench.phases[index];  // the vector does not grow while a phase runs
            p.start = Clock::now();
            auto interval = p.rate > 0 ? std::chrono::duration<double>(1.0 / p.rate) : std::chrono::duration<double>(0);
            for (std::size_t i = 0; i < p.count; ++i) {
                // Each send time is computed from the phase's start, so a slow send does not shift
                // the later ones. At 60 per second, message 120 is due 2 s after the start; a
                // thread that is late sends without sleeping until it has caught up.
                if (p.rate > 0) std::this_thread::sleep_until(p.start + std::chrono::duration_cast<Clock::duration>(interval * double(i)));
                // The payload is filled with the low byte of the index, then its first four bytes
                // are replaced by the sequence number, which the page reads back as a
                // little-endian integer. The size must therefore be at least 4.
                bridge::Bytes m(p.size, std::uint8_t(i));
                std::uint32_t seq = std::uint32_t(i);
                std::memcpy(m.data(), &seq, 4);
                // Stamped once, before the retry loop, so time spent waiting for the channel to
                // accept the message counts as latency.
                p.sent[i] = Clock::now();
                while (!channel.send_bytes(m)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }).detach();
        return true;
    }
    if (call.name == "bench_ack") {
        // Taken before the lock, so waiting for the mutex does not add to the latency.
        auto now = Clock::now();
        std::lock_guard lock(bench.mutex);
        auto& p = bench.phases.back();
        std::size_t seq = args.value("seq", 0u);
        // The sequence number comes from the page, so it is checked before it is used as an index.
        if (seq < p.count) p.latency_ms[seq] = ms(now - p.sent[seq]);
        call.responder.ok(nullptr);
        return true;
    }
    if (call.name == "bench_phase_done") {
        std::lock_guard lock(bench.mutex);
        // The page sends this after its last message has arrived, so the phase's time covers
        // delivery and not just sending.
        bench.phases.back().end = Clock::now();
        call.responder.ok(nullptr);
        return true;
    }
    if (call.name == "bench_echo") {
        // The page awaits each echo before it sends the next, so the gap between two arrivals is
        // one full round trip.
        bench.echo_arrivals.push_back(Clock::now());
        call.responder.ok(args.value("n", 0));
        return true;
    }
    if (call.name == "bench_finish") {
        bench.error = args.value("error", "");
        bench.finished = true;
        call.responder.ok(nullptr);
        return true;
    }
    return false;
}

void report(Bench& bench) {
    if (!bench.error.empty()) std::printf("page error: %s\n", bench.error.c_str());
    const char* names[] = {"unpaced (as fast as the page takes them)", "paced 60 msg/s (6 MB/s)", "paced 600 msg/s (60 MB/s)"};
    for (std::size_t i = 0; i < bench.phases.size(); ++i) {
        auto& p = bench.phases[i];
        double seconds = ms(p.end - p.start) / 1000;
        // Decimal megabytes: 1200 messages of 102400 bytes are 122.88 MB.
        double mb = double(p.count * p.size) / 1e6;
        std::printf("100 KB raw channel messages, %s: %zu messages, %.1f MB/s", i < 3 ? names[i] : "", p.count, mb / seconds);
        std::vector<double> lat;
        for (double l : p.latency_ms)
            if (l >= 0) lat.push_back(l);
        // Left out when nothing was acknowledged, as in the unpaced phase, where the page sends no
        // acknowledgements.
        if (!lat.empty()) std::printf(", latency p50 %.2f ms, p99 %.2f ms (send to page's acknowledgement)", percentile(lat, 0.5), percentile(lat, 0.99));
        std::printf("\n");
    }
    std::vector<double> trips;
    for (std::size_t i = 1; i < bench.echo_arrivals.size(); ++i) trips.push_back(ms(bench.echo_arrivals[i] - bench.echo_arrivals[i - 1]));
    // N arrivals give N - 1 gaps, so one is added back to print the number of calls: 2999 gaps
    // stand for 3000 echoes.
    std::printf("small JSON command round trip: %zu calls, p50 %.3f ms, p99 %.3f ms\n", trips.size() + (trips.empty() ? 0 : 1),
                percentile(trips, 0.5), percentile(trips, 0.99));
}

// Answers every request on the scheme with the same page, whatever its path.
void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string html = halvoren::bench::bench_page;
    bridge::finish_scheme_request(request, 200, "text/html", bridge::Bytes(html.begin(), html.end()));
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "halvoren", serve, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "halvoren");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "halvoren");

    Bench bench;
    auto router = std::make_shared<bridge::CommandRouter>();
    router->set_dispatcher([&bench](bridge::Call& call) { return handle(bench, call); });
    // Every call passes an access check first; the bench page is always admitted.
    router->set_access_check([](const bridge::Call&) { return std::expected<void, std::string>{}; });
    // --pull: the page pulls batches over the ipc scheme instead of having them pushed.
    bool pull = argc > 1 && std::string(argv[1]) == "--pull";
    bridge::BridgeOptions options;
    options.push_batches = !pull;
    bridge::BridgePlugin plugin(router, std::make_shared<bridge::EventHub>(), options);
    std::printf("batch delivery: %s\n", pull ? "pulled over the ipc scheme" : "pushed through the web-process extension");
    plugin.attach_context(context);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The page's script uses the bridge as soon as it runs, so the view is attached before the
    // load begins.
    plugin.attach_view(view, "main");
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "halvoren://localhost/bench.html");

    // Monotonic time in microseconds, so a change of the wall clock does not move the limit.
    auto deadline = g_get_monotonic_time() + 300 * G_USEC_PER_SEC;
    while (!bench.finished && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    if (!bench.finished) std::printf("benchmark did not finish within 300 s\n");
    report(bench);
    // The figures are printed even after a timeout or a page error; the exit code tells such a run
    // from a complete one.
    return bench.finished && bench.error.empty() ? 0 : 1;
}

#pragma once
// The screen's capture pipeline: the picked PipeWire stream converted to RGBA and handed,
// frame by frame, to a callback on GStreamer's streaming thread; a bus watch reports the first
// error or end of stream.
#include <gst/gst.h>

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "call_leg/screen/screen_opener.hpp"
#include "framework/glib/gst_handles.hpp"

namespace halvoren::call_leg::screen {

struct StreamOptions {
    // The part of the launch line before the first caps filter; tests put a test source here.
    std::string source;  // empty: the PipeWire node over the portal's descriptor
    // Where the bus watch runs; null: the default main context, run by the window's thread.
    GMainContext* watch_context = nullptr;
};

// Frames pass only while `live`: a capture being dropped stops them at once, before its
// pipeline has wound down.
struct SinkState {
    OnFrame on_frame;
    std::atomic<bool> live = true;
};

// Removes the watch (a no-op once it removed itself) and releases the bus.
class BusWatch {
public:
    BusWatch(GstBus* bus, GSource* source) : bus_(bus), source_(source) {}
    BusWatch(BusWatch&& other) noexcept
        : bus_(std::exchange(other.bus_, nullptr)), source_(std::exchange(other.source_, nullptr)) {}
    BusWatch& operator=(BusWatch&&) = delete;
    ~BusWatch();

private:
    GstBus* bus_;
    GSource* source_;
};

struct Stream {
    framework::gst::ElementPtr pipeline;
    std::shared_ptr<SinkState> sink;
    BusWatch watch;
};

// `fd` is borrowed. The one failure text is "screen-failed"; both callbacks are released then.
std::expected<Stream, std::string> stream(int fd, std::uint32_t node, OnFrame on_frame, OnEnd on_end,
                                          const StreamOptions& options = {});

// The launch line for a PipeWire node, or for the given source.
std::string launch_line(int fd, std::uint32_t node, const std::string& source);

// The standard-error line for an error message on the bus.
std::string stream_failed_line(const char* path, const char* error, const char* debug);

}  // namespace halvoren::call_leg::screen

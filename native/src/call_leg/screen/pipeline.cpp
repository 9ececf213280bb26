/*
 * Builds a GStreamer pipeline from a launch line, hooks a frame callback to its appsink and a
 * watch to its bus, and sets it playing. Frames arrive on the streaming thread through a state
 * block shared by the appsink and the returned Stream, whose holder can stop them by clearing the
 * live flag. Errors and end of stream come through the watch on its main context, are written to
 * standard error and lead to the caller's end callback.
 */
#include "call_leg/screen/pipeline.hpp"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <cstdio>

namespace halvoren::call_leg::screen {

namespace {

using framework::gst::ElementPtr;

GstFlowReturn on_new_sample(GstAppSink* appsink, gpointer data) {
    auto& state = **static_cast<std::shared_ptr<SinkState>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(appsink);
    // No sample means end of stream or a stopped sink.
    if (!sample) return GST_FLOW_EOS;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (caps && buffer && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_UNKNOWN &&
        GST_VIDEO_INFO_WIDTH(&info) >= 1 && GST_VIDEO_INFO_HEIGHT(&info) >= 1) {
        GstVideoFrame frame;
        // NO_REF leaves the mapping without a buffer reference of its own, so the sample must
        // outlive it: unmap first, unref after.
        if (gst_video_frame_map(&frame, &info, buffer, static_cast<GstMapFlags>(GST_MAP_READ | GST_VIDEO_FRAME_MAP_FLAG_NO_REF))) {
            if (GST_VIDEO_FRAME_N_PLANES(&frame) > 0 && state.live.load()) {
                const auto stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
                const auto height = static_cast<std::uint32_t>(GST_VIDEO_FRAME_HEIGHT(&frame));
                const auto* bytes = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
                // The span covers whole rows with their padding, so a reader must step by the
                // stride, not by width * 4. It is valid during this call only, as the frame is
                // unmapped right after.
                state.on_frame({bytes, static_cast<std::size_t>(stride) * height},
                               static_cast<std::uint32_t>(GST_VIDEO_FRAME_WIDTH(&frame)), height, stride);
            }
            gst_video_frame_unmap(&frame);
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

gboolean on_bus_message(GstBus*, GstMessage* message, gpointer data) {
    auto& on_end = *static_cast<OnEnd*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            gchar* path = GST_MESSAGE_SRC(message) ? gst_object_get_path_string(GST_MESSAGE_SRC(message)) : nullptr;
            std::fputs(stream_failed_line(path, error ? error->message : "", debug).c_str(), stderr);
            g_free(path);
            g_free(debug);
            if (error) g_error_free(error);
            on_end();
            // Removing the source here keeps on_end to one call, even if more errors follow.
            return G_SOURCE_REMOVE;
        }
        case GST_MESSAGE_EOS:
            std::fputs("halvoren: screen stream ended\n", stderr);
            on_end();
            return G_SOURCE_REMOVE;
        default: return G_SOURCE_CONTINUE;
    }
}

}  // namespace

BusWatch::~BusWatch() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    if (bus_) gst_object_unref(bus_);
}

std::string launch_line(int fd, std::uint32_t node, const std::string& source) {
    const std::string head = source.empty() ? "pipewiresrc fd=" + std::to_string(fd) + " path=" + std::to_string(node) +
                                                  " keepalive-time=1000"
                                            : source;
    // One buffer with drop=true discards an old frame when a newer one arrives, and sync=false
    // hands frames over without waiting for the clock.
    return head +
           " ! video/x-raw ! videoconvert ! video/x-raw,format=RGBA ! appsink name=sink max-buffers=1 drop=true "
           "sync=false";
}

// A null part becomes empty: without debug text the line ends in "()".
std::string stream_failed_line(const char* path, const char* error, const char* debug) {
    return std::string("halvoren: screen stream failed in ") + (path ? path : "") + ": " + (error ? error : "") + " (" +
           (debug ? debug : "") + ")\n";
}

std::expected<Stream, std::string> stream(int fd, std::uint32_t node, OnFrame on_frame, OnEnd on_end,
                                          const StreamOptions& options) {
    const auto failed = [] { return std::unexpected(std::string(screen_failed)); };
    if (!gst_init_check(nullptr, nullptr, nullptr)) return failed();
    GError* parse_error = nullptr;
    ElementPtr element(gst_parse_launch(launch_line(fd, node, options.source).c_str(), &parse_error));
    // gst_parse_launch can return an element along with an error, so the error decides; ElementPtr
    // releases what was built.
    if (parse_error) {
        g_error_free(parse_error);
        return failed();
    }
    if (!element || !GST_IS_PIPELINE(element.get())) return failed();
    ElementPtr sink(gst_bin_get_by_name(GST_BIN(element.get()), "sink"));
    if (!sink || !GST_IS_APP_SINK(sink.get())) return failed();

    auto state = std::make_shared<SinkState>();
    state->on_frame = std::move(on_frame);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = on_new_sample;
    // The appsink gets a shared_ptr of its own on the heap, freed with the callbacks, so the state
    // outlives the last frame even if the Stream's share goes first.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new std::shared_ptr<SinkState>(state),
                               [](gpointer data) { delete static_cast<std::shared_ptr<SinkState>*>(data); });

    GstBus* bus = gst_element_get_bus(element.get());
    if (!bus) return failed();
    GSource* source = gst_bus_create_watch(bus);
    if (!source) {
        gst_object_unref(bus);
        return failed();
    }
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(+on_bus_message), new OnEnd(std::move(on_end)),
                          [](gpointer data) { delete static_cast<OnEnd*>(data); });
    // Attached before the pipeline plays, so messages from its start-up have a watch.
    g_source_attach(source, options.watch_context);
    // Owns the bus and source references from here on, so the failure return below also removes
    // the watch.
    BusWatch watch(bus, source);

    if (gst_element_set_state(element.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // GStreamer wants an element in the NULL state before its last reference goes.
        gst_element_set_state(element.get(), GST_STATE_NULL);
        return failed();
    }
    return Stream{std::move(element), std::move(state), std::move(watch)};
}

}  // namespace halvoren::call_leg::screen

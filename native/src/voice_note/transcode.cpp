#include "voice_note/transcode.hpp"

#include "voice_note/file_io.hpp"
#include "framework/glib/gst_handles.hpp"
#include "voice_note/working_directory.hpp"

#include <unistd.h>

#include <algorithm>
#include <variant>

namespace halvoren::voice_note {

using namespace framework::gst;

namespace {

constexpr std::string_view kEncoderPlaceholder = "{encoder}";

std::string launch_line_for(std::string_view line, const std::string& encoder) {
    std::string out(line);
    for (auto at = out.find(kEncoderPlaceholder); at != std::string::npos;
         at = out.find(kEncoderPlaceholder, at + encoder.size())) {
        out.replace(at, kEncoderPlaceholder.size(), encoder);
    }
    return out;
}

bool encoder_installed(const std::string& name) {
    return FactoryPtr(gst_element_factory_find(name.c_str())) != nullptr;
}

// Paths go to the elements as UTF-8; bytes that are not UTF-8 become U+FFFD.
bool set_location(GstElement* pipeline, const char* element_name, const std::filesystem::path& path) {
    ElementPtr element(gst_bin_get_by_name(GST_BIN(pipeline), element_name));
    if (!element) return false;
    gchar* utf8 = g_utf8_make_valid(path.c_str(), -1);
    g_object_set(element.get(), "location", utf8, nullptr);
    g_free(utf8);
    return true;
}

// The muxer moves the index to the front by first spooling the media to a file of its own,
// by default in GLib's temporary directory: readable by others there, left behind on a
// crash, and a muxer that cannot open it hangs in a way no state change can end. So it
// spools into the private directory instead.
void spool_into(GstElement* pipeline, const std::filesystem::path& spool) {
    gchar* utf8 = g_utf8_make_valid(spool.c_str(), -1);
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
        GObject* element = G_OBJECT(g_value_get_object(&item));
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "faststart-file") != nullptr) {
            g_object_set(element, "faststart-file", utf8, nullptr);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    g_free(utf8);
}

// One encoder's attempt: the output bytes, or the text that becomes the current error.
TranscodeResult run_encoder(const std::string& encoder, const TranscodeSettings& settings,
                            const std::filesystem::path& input, const std::filesystem::path& directory,
                            const std::filesystem::path& output) {
    std::string line = launch_line_for(settings.launch_line, encoder);
    GError* raw_error = nullptr;
    ElementPtr element(gst_parse_launch(line.c_str(), &raw_error));
    // A parse can answer a partly built element together with an error: the error wins.
    if (raw_error != nullptr) return std::unexpected(std::string(ErrorPtr(raw_error)->message));
    if (!element) return std::unexpected(std::string("could not parse the pipeline"));
    if (!GST_IS_PIPELINE(element.get())) return std::unexpected(std::string(kNotAPipeline));
    GstElement* pipeline = element.get();

    if (!set_location(pipeline, "src", input) || !set_location(pipeline, "sink", output)) {
        return std::unexpected(std::string(kElementMissing));
    }
    spool_into(pipeline, directory / "mux.spool");

    BusPtr bus(gst_element_get_bus(pipeline));
    if (!bus) return std::unexpected(std::string(kNoBus));

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        return std::unexpected(std::string(kStateChangeFailed));
    }

    // Messages of other types are popped and dropped while waiting.
    auto wait = static_cast<GstClockTime>(std::max<std::int64_t>(settings.timeout.count(), 0));
    MessagePtr message(gst_bus_timed_pop_filtered(
        bus.get(), wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));

    // Stopped before its output is read or its error reported, so the file is complete
    // and no streaming thread still writes to it.
    gst_element_set_state(pipeline, GST_STATE_NULL);

    if (!message) return std::unexpected(std::string(kTimedOut));
    if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
        GError* bus_error = nullptr;
        gst_message_parse_error(message.get(), &bus_error, nullptr);
        ErrorPtr owned(bus_error);
        return std::unexpected(std::string(owned ? owned->message : "pipeline error"));
    }

    auto bytes = read_file(output);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->empty()) return std::unexpected(std::string(kWroteNothing));
    return bytes;
}

}  // namespace

namespace {
// The input is the recording's bytes written into the private directory, or a file given as it is.
using RecordingInput = std::variant<const Bytes*, std::filesystem::path>;

TranscodeResult convert(const RecordingInput& recording, const TranscodeSettings& settings) {
    GError* init_error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &init_error)) {
        ErrorPtr owned(init_error);
        return std::unexpected(std::string(owned ? owned->message : "GStreamer failed to initialise"));
    }

    const auto parent = settings.temp_dir.empty() ? system_temp_dir() : settings.temp_dir;
    const auto pid = static_cast<std::uint32_t>(::getpid());
    auto directory = WorkingDirectory::create(parent, working_directory_name(pid, settings.clock()));
    if (!directory) return std::unexpected(directory.error());
    // From here on the directory goes away with `directory`, whatever the outcome.

    auto input = directory->path() / "in.webm";
    const auto output = directory->path() / "out.m4a";
    if (auto* file = std::get_if<std::filesystem::path>(&recording)) {
        input = *file;
    } else if (auto written = write_file(input, *std::get<const Bytes*>(recording)); !written) {
        return std::unexpected(written.error());
    }

    std::string current_error(kNoEncoder);
    for (const auto& encoder : settings.encoders) {
        if (!encoder_installed(encoder)) continue;
        auto attempt = run_encoder(encoder, settings, input, directory->path(), output);
        if (attempt) return attempt;
        current_error = std::move(attempt.error());
    }
    return std::unexpected(std::move(current_error));
}
}  // namespace

TranscodeResult transcode(const Bytes& recording) { return transcode_with(recording, TranscodeSettings{}); }

TranscodeResult transcode_with(const Bytes& recording, const TranscodeSettings& settings) {
    return convert(&recording, settings);
}

TranscodeResult transcode_file(const std::filesystem::path& recording) {
    return transcode_file_with(recording, TranscodeSettings{});
}

TranscodeResult transcode_file_with(const std::filesystem::path& recording, const TranscodeSettings& settings) {
    return convert(recording, settings);
}

}  // namespace halvoren::voice_note

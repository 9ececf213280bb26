/*
 * Runs a gst-launch-1.0 pipeline for each new pair of format and length and keeps the encoded
 * bytes for the rest of the process. A request looks in the cache first; on a miss, the command is
 * put together with the format's own encoder and muxer, and its output file is read back before
 * the scratch directory goes. Callers share the cached bytes by reference.
 */
#include "recordings.hpp"

#include "scratch_dir.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

namespace halvoren::voice_note::testing {

namespace {

std::string encoding_tail(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::Mp4Aac:
            // Without faststart the index lands at the end, as a recorder writes it.
            return "avenc_aac ! aacparse ! mp4mux";
        case RecordingFormat::WebmOpus:
            return "opusenc ! webmmux";
        case RecordingFormat::Wav:
            return "wavenc";
    }
    throw std::logic_error("unknown format");
}

std::vector<std::uint8_t> make_recording(RecordingFormat format, int tenths) {
    ScratchDir dir;
    const auto file = dir.path() / "recording";
    // 4800 samples at 48 kHz is a tenth of a second per buffer.
    const std::string command = "gst-launch-1.0 -q audiotestsrc wave=sine freq=440 samplesperbuffer=4800 num-buffers=" +
                                std::to_string(tenths) + " ! audio/x-raw,rate=48000,channels=1 ! " +
                                encoding_tail(format) + " ! filesink location='" + file.string() + "'";
    // A non-zero status throws before anything is cached, so a later request for the same
    // recording tries again.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not record: " + command);
    std::ifstream in(file, std::ios::binary);
    // The returned vector is filled before dir is destroyed, which is what lets the file vanish
    // with its directory.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string format_name(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::Mp4Aac: return "Mp4Aac";
        case RecordingFormat::WebmOpus: return "WebmOpus";
        case RecordingFormat::Wav: return "Wav";
    }
    return "unknown";
}

const std::vector<std::uint8_t>& recording(RecordingFormat format, int tenths_of_second) {
    static std::mutex lock;
    static std::map<std::pair<RecordingFormat, int>, std::vector<std::uint8_t>> made;
    // Held while the recording is made too, so two threads asking for the same one never encode it
    // twice; requests for other recordings wait as well.
    std::lock_guard guard(lock);
    auto key = std::make_pair(format, tenths_of_second);
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, make_recording(format, tenths_of_second)).first;
    // The reference outlives the lock: map nodes do not move on insertion, and nothing is erased
    // or changed.
    return found->second;
}

}  // namespace halvoren::voice_note::testing

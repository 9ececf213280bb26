#pragma once
// Turns a recording in any format GStreamer can decode into AAC audio in an M4A file.
// Blocks the calling thread: run it on the blocking-task pool.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "voice_note/working_directory.hpp"

namespace halvoren::voice_note {

using Bytes = std::vector<std::uint8_t>;
using TranscodeResult = std::expected<Bytes, std::string>;

inline constexpr std::string_view kNoEncoder = "no AAC encoder installed";
inline constexpr std::string_view kNotAPipeline = "not a pipeline";
inline constexpr std::string_view kElementMissing = "pipeline element missing";
inline constexpr std::string_view kNoBus = "pipeline has no bus";
inline constexpr std::string_view kStateChangeFailed = "Element failed to change its state";
inline constexpr std::string_view kTimedOut = "the encoder timed out";
inline constexpr std::string_view kWroteNothing = "the encoder wrote nothing";

// {encoder} is replaced by the encoder's name. The file paths are set as properties of
// "src" and "sink" after parsing, so they are never parsed as part of the line.
inline constexpr std::string_view kLaunchLine =
    "filesrc name=src ! decodebin ! audioconvert ! audioresample ! {encoder} bitrate=64000 ! aacparse ! "
    "mp4mux faststart=true ! filesink name=sink";

struct TranscodeSettings {
    // Tried in order; a name without an installed element factory is skipped.
    std::vector<std::string> encoders{"avenc_aac", "fdkaacenc"};
    std::string launch_line{kLaunchLine};
    // Per encoder, from the start of the wait for the end of the stream.
    std::chrono::nanoseconds timeout{std::chrono::seconds(5)};
    // Where the per-call directory is made; empty means the system's temporary directory.
    std::filesystem::path temp_dir{};
    // Names the per-call directory; the pid and this clock keep concurrent calls apart.
    std::function<std::uint64_t()> clock{nanos_since_epoch};
};

TranscodeResult transcode(const Bytes& recording);
TranscodeResult transcode_with(const Bytes& recording, const TranscodeSettings& settings);
// The same for a recording that is already in a file, read where it is.
TranscodeResult transcode_file(const std::filesystem::path& recording);
TranscodeResult transcode_file_with(const std::filesystem::path& recording, const TranscodeSettings& settings);

}  // namespace halvoren::voice_note

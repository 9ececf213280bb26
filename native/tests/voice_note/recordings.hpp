#pragma once
// Recordings made on the spot with gst-launch-1.0 and a test tone, in the formats a web
// view's media recorder produces.
#include <cstdint>
#include <string>
#include <vector>

namespace halvoren::voice_note::testing {

enum class RecordingFormat { Mp4Aac, WebmOpus, Wav };

std::string format_name(RecordingFormat format);

// A tone of the given length (whole tenths of a second), made once per format and length.
const std::vector<std::uint8_t>& recording(RecordingFormat format, int tenths_of_second);

}  // namespace halvoren::voice_note::testing

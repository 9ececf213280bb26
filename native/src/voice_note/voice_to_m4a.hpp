#pragma once
// The `voice_to_m4a` command: a voice note's bytes in, the M4A file's bytes out.
#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoren::voice_note {

// The refusal when the page sent a JSON value instead of the recording's bytes.
inline constexpr std::string_view kTakesRecordingBytes = "voice_to_m4a takes the recording's bytes";

using VoiceResult = std::expected<std::vector<std::uint8_t>, std::string>;
using Transcoder = std::function<VoiceResult(const std::vector<std::uint8_t>&)>;

// Runs the transcoding on the blocking-task pool and answers the M4A bytes or the failure text.
asio::awaitable<VoiceResult> voice_to_m4a(std::vector<std::uint8_t> recording);

// The same for a recording in a file that lives until the answer, read where it is.
asio::awaitable<VoiceResult> voice_file_to_m4a(std::filesystem::path recording);

// For the bridge: the raw body, or nullopt when the request carried JSON.
asio::awaitable<VoiceResult> voice_to_m4a_body(std::optional<std::vector<std::uint8_t>> raw_body);

// voice_to_m4a with another transcoder, for tests.
asio::awaitable<VoiceResult> voice_to_m4a_with(std::vector<std::uint8_t> recording, Transcoder transcoder);

}  // namespace halvoren::voice_note

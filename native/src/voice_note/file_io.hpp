#pragma once
// Whole-file reads and writes whose failures carry the system's own wording.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace halvoren::voice_note {

// "No such file or directory (os error 2)": the system's text and the error number.
std::string os_error_text(int error_number);

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);

}  // namespace halvoren::voice_note

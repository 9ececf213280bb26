/*
 * Makes a directory named after a process id and a clock reading, and deletes it with its contents
 * when the owning object is destroyed. A move hands that duty on; an empty path marks an object
 * with nothing to delete.
 */
#include "voice_note/working_directory.hpp"

#include "voice_note/file_io.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace halvoren::voice_note {

std::filesystem::path system_temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty value would put the directory into whatever the current directory is.
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    return "/tmp";
}

std::uint64_t nanos_since_epoch() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

std::string working_directory_name(std::uint32_t pid, std::uint64_t nanos) {
    // Process 42 at reading 7 gives "halvoren-voice-42-7".
    return "halvoren-voice-" + std::to_string(pid) + "-" + std::to_string(nanos);
}

std::expected<WorkingDirectory, std::string> WorkingDirectory::create(const std::filesystem::path& parent,
                                                                      const std::string& name) {
    std::filesystem::path path = parent / name;
    if (::mkdir(path.c_str(), 0700) != 0) return std::unexpected(os_error_text(errno));
    return WorkingDirectory(std::move(path));
}

WorkingDirectory::WorkingDirectory(WorkingDirectory&& other) noexcept : path_(std::move(other.path_)) {
    // A moved-from path has an unspecified value, so it is cleared to keep this destructor from
    // deleting the new owner's directory.
    other.path_.clear();
}

WorkingDirectory::~WorkingDirectory() {
    if (path_.empty()) return;
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace halvoren::voice_note

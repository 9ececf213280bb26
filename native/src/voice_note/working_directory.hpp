#pragma once
// One private directory per conversion, removed with everything in it when the owner goes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace halvoren::voice_note {

// $TMPDIR when it is set, else /tmp. The only environment this module reads.
std::filesystem::path system_temp_dir();

// Nanoseconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t nanos_since_epoch();

// "halvoren-voice-{pid}-{nanos}"
std::string working_directory_name(std::uint32_t pid, std::uint64_t nanos);

class WorkingDirectory {
public:
    // Makes parent/name with mode 0700. Fails (leaving things as they are) when the
    // parent is missing or the name is taken, so a directory is never shared or reused.
    static std::expected<WorkingDirectory, std::string> create(const std::filesystem::path& parent,
                                                               const std::string& name);

    WorkingDirectory(WorkingDirectory&& other) noexcept;
    WorkingDirectory& operator=(WorkingDirectory&&) = delete;
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit WorkingDirectory(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;  // empty once moved from
};

}  // namespace halvoren::voice_note

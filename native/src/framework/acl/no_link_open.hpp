#pragma once
// Opens paths that the file scope resolved without following any symbolic link on the way, so a link
// swapped in between the check and the use makes the open fail instead of leading out of the scope.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace halvoren::framework::acl {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// flags as for open(2); O_NOFOLLOW and O_CLOEXEC are always added.
std::expected<UniqueFd, std::error_code> open_without_links(const std::filesystem::path& resolved, int flags,
                                                            mode_t mode = 0);

// The directory that holds a path, opened without links, and the path's last name: for the *at calls.
struct ParentDirectory {
    UniqueFd directory;
    std::string name;
};
std::expected<ParentDirectory, std::error_code> open_parent_without_links(const std::filesystem::path& resolved);

}  // namespace halvoren::framework::acl

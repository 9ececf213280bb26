/*
 * Opens paths so that a symbolic link on the way makes the open fail, and returns each descriptor
 * in an owner that closes it once. The parent variant opens only the containing directory and
 * leaves the last name unopened, for calls that act on a name within a directory.
 */
#include "framework/acl/no_link_open.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace halvoren::framework::acl {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<UniqueFd, std::error_code> open_without_links(const std::filesystem::path& resolved, int flags,
                                                            mode_t mode) {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, AT_FDCWD, resolved.c_str(), &how, sizeof how);
    // Kernels before 5.6 lack openat2: the last name at least is not followed.
    if (fd < 0 && errno == ENOSYS) fd = ::open(resolved.c_str(), flags, mode);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return UniqueFd(static_cast<int>(fd));
}

std::expected<ParentDirectory, std::error_code> open_parent_without_links(const std::filesystem::path& resolved) {
    auto name = resolved.filename();
    // A path ending in a slash has an empty last name and is refused too.
    if (name.empty() || name == "." || name == "..") return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // O_PATH yields a descriptor that serves as a starting point for *at calls and needs no read
    // permission on the directory.
    auto directory = open_without_links(resolved.parent_path(), O_RDONLY | O_DIRECTORY | O_PATH);
    if (!directory) return std::unexpected(directory.error());
    return ParentDirectory{std::move(*directory), name.string()};
}

}  // namespace halvoren::framework::acl

/*
 * Reads and writes whole files through POSIX calls, retrying interrupted transfers and turning
 * other failures into text made from errno. Both functions keep the descriptor in a guard, and the
 * error text is built before the guard's destructor runs, so that closing cannot replace the errno
 * being reported.
 */
#include "voice_note/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvoren::voice_note {

namespace {

// Closes the descriptor on every path out of a read or write.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a deferred write error, so writers close explicitly.
    int close() {
        int rc = ::close(fd_);
        // Cleared even when closing failed, or the destructor would close the number again, which
        // another thread may have been given by then.
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::string last_error() { return os_error_text(errno); }

}  // namespace

std::string os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    // O_NOFOLLOW fails the open when the last path component is a symbolic link. Mode 0600 applies
    // to a newly created file; an existing one is emptied and keeps its mode.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return std::unexpected(last_error());
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than offered: if 60 of 100 are taken, the next round offers
        // 40 from offset 60.
        ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        written += static_cast<std::size_t>(n);
    }
    if (fd.close() != 0) return std::unexpected(last_error());
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
    std::vector<std::uint8_t> bytes;
    // The size is just a reservation; the loop reads until end of file, so a file that grows
    // meanwhile is still read on.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

}  // namespace halvoren::voice_note

/*
 * Keeps a call body in an open descriptor and tracks its length in size_. create() makes the file,
 * append() writes at offset size_ and advances it, and read_all() copies out that many bytes.
 * Reads and writes both name their offsets, so the descriptor's own file position is neither used
 * nor moved. The destructor closes the descriptor, so a descriptor number or path taken from here
 * must not outlive the object.
 */
#include "framework/bridge/body_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace halvoren::framework::bridge {

namespace {
std::string failed(const char* what) { return std::string("call refused: the body could not be ") + what + ": " + std::strerror(errno); }

int open_nameless(const std::filesystem::path& directory) {
    // O_EXCL beside O_TMPFILE forbids giving the file a name later with linkat().
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    // These two errors mean that nameless files are not supported here; others, such as a full
    // disk, are returned with errno intact for failed().
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
    std::string name = (directory / "body-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}
}  // namespace

std::expected<std::shared_ptr<BodyFile>, std::string> BodyFile::create(const std::filesystem::path& directory) {
    std::error_code ignored;
    // An error here can be ignored because the mkdir below then fails too and reports it.
    std::filesystem::create_directories(directory.parent_path(), ignored);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failed("stored"));
    int fd = open_nameless(directory);
    if (fd < 0) return std::unexpected(failed("stored"));
    return std::shared_ptr<BodyFile>(new BodyFile(fd));
}

BodyFile::~BodyFile() { ::close(fd_); }

std::expected<void, std::string> BodyFile::append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(size_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(failed("stored"));
        // Advancing after each partial write keeps size_ equal to the bytes stored, even when a
        // later write fails.
        data += n, size -= static_cast<std::size_t>(n), size_ += static_cast<std::size_t>(n);
    }
    return {};
}

std::filesystem::path BodyFile::path() const { return "/proc/self/fd/" + std::to_string(fd_); }

std::expected<Bytes, std::string> BodyFile::read_all() const {
    Bytes out(size_);
    std::size_t done = 0;
    while (done < size_) {
        ssize_t n = ::pread(fd_, out.data() + done, size_ - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(failed("read"));
        done += static_cast<std::size_t>(n);
    }
    return out;
}

}  // namespace halvoren::framework::bridge

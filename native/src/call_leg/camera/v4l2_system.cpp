/*
 * Drives a capture device through V4L2 ioctls, with frames delivered in memory shared with the
 * driver. The calls build on each other: set the format, map the buffers, queue them, start the
 * stream, then repeat wait, dequeue and queue. `SystemNode` owns the descriptor and the mappings,
 * and records how far the setup got so that its destructor undoes just those steps.
 */
#include "call_leg/camera/v4l2.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvoren::call_leg::camera {

namespace {

// Repeats a call that a signal interrupted, so callers see -1 only for other errors, with `errno`
// still set for them to inspect.
int xioctl(int fd, unsigned long request, void* arg) {
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

class SystemNode final : public V4l2Node {
public:
    explicit SystemNode(int fd) : fd_(fd) {}
    // The order matters: the stream stops before its memory is unmapped, and the mappings go
    // before the driver is asked to free the buffers, since it may refuse while they are mapped.
    // The descriptor closes last because the ioctls need it.
    ~SystemNode() override {
        if (streaming_) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            xioctl(fd_, VIDIOC_STREAMOFF, &type);
        }
        for (auto& mapped : maps_) munmap(mapped.data, mapped.length);
        if (requested_) {
            v4l2_requestbuffers none{};
            // A request for zero buffers is how V4L2 frees those granted earlier.
            none.count = 0;
            none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            none.memory = V4L2_MEMORY_MMAP;
            xioctl(fd_, VIDIOC_REQBUFS, &none);
        }
        close(fd_);
    }

    // Asks for index 0, 1, 2 and so on until the driver answers EINVAL, which marks the end of the
    // list. With two formats, index 2 ends the loop and both are returned. EINVAL at index 0 gives
    // an empty list, while another error gives none, so the caller can tell "no formats" from
    // "could not ask".
    std::optional<std::vector<std::uint32_t>> formats() override {
        std::vector<std::uint32_t> found;
        for (std::uint32_t index = 0;; ++index) {
            v4l2_fmtdesc description{};
            description.index = index;
            description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (xioctl(fd_, VIDIOC_ENUM_FMT, &description) == -1) {
                if (errno == EINVAL && index > 0) break;
                if (errno == EINVAL) return found;
                return std::nullopt;
            }
            found.push_back(description.pixelformat);
        }
        return found;
    }

    std::optional<PixelFormat> set_format(PixelFormat wanted) override {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = wanted.width;
        format.fmt.pix.height = wanted.height;
        format.fmt.pix.pixelformat = wanted.fourcc;
        format.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd_, VIDIOC_S_FMT, &format) == -1) return std::nullopt;
        // The driver may change the requested size or pixel format and still succeed, so the
        // answer comes from a separate query; the caller must use these values, not the ones it
        // wanted.
        v4l2_format in_force{};
        in_force.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &in_force) == -1) return std::nullopt;
        return PixelFormat{in_force.fmt.pix.width, in_force.fmt.pix.height, in_force.fmt.pix.pixelformat};
    }

    bool map_buffers(std::uint32_t count) override {
        v4l2_requestbuffers request{};
        request.count = count;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_REQBUFS, &request) == -1) return false;
        // Set before the mapping starts, so that a failure halfway through still makes the
        // destructor free the buffers.
        requested_ = true;
        // The driver overwrites `request.count` with the number it granted, which can differ from
        // `count`; callers read the outcome from `buffer_count`.
        for (std::uint32_t index = 0; index < request.count; ++index) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) == -1) return false;
            void* data = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (data == MAP_FAILED) return false;
            // Recorded one by one, so after a failure at index 2 the destructor unmaps just
            // buffers 0 and 1.
            maps_.push_back({data, buffer.length});
        }
        return true;
    }

    std::uint32_t buffer_count() const override { return static_cast<std::uint32_t>(maps_.size()); }

    // The span covers the whole mapping; the frame fills just the first `bytes_used` bytes that
    // `dequeue` reports. An index out of range throws.
    std::span<const std::uint8_t> buffer(std::uint32_t index) const override {
        return {static_cast<const std::uint8_t*>(maps_.at(index).data), maps_.at(index).length};
    }

    // Gives the buffer back to the driver to fill, so its contents must not be read again until
    // `dequeue` returns that index.
    bool queue(std::uint32_t index) override {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = index;
        return xioctl(fd_, VIDIOC_QBUF, &buffer) != -1;
    }

    bool stream_on() override {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_STREAMON, &type) == -1) return false;
        streaming_ = true;
        return true;
    }

    WaitOutcome wait(std::chrono::milliseconds at_most) override {
        pollfd one{fd_, POLLIN, 0};
        int ready;
        // A signal restarts the poll with the full time limit, so the wait can last longer than
        // `at_most`.
        do {
            ready = poll(&one, 1, static_cast<int>(at_most.count()));
        } while (ready == -1 && errno == EINTR);
        if (ready == 0) return WaitOutcome::timed_out;
        // Error bits count as failure even when POLLIN is set beside them.
        if (ready < 0 || (one.revents & (POLLERR | POLLHUP | POLLNVAL))) return WaitOutcome::failed;
        return WaitOutcome::ready;
    }

    std::optional<Dequeued> dequeue() override {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        // The descriptor is non-blocking, so with no filled buffer this fails at once and gives
        // none, just as a real error does; `wait` should have said ready first.
        if (xioctl(fd_, VIDIOC_DQBUF, &buffer) == -1) return std::nullopt;
        return Dequeued{buffer.index, buffer.bytesused};
    }

private:
    struct Mapping {
        void* data;
        std::size_t length;
    };
    int fd_;
    bool requested_ = false;
    bool streaming_ = false;
    // Filled in the driver's index order, so a position here is the buffer index used by `queue`
    // and `dequeue`.
    std::vector<Mapping> maps_;
};

class SystemDevices final : public V4l2Devices {
public:
    // The names include "." and "..", as `readdir` reports them.
    std::optional<std::vector<std::string>> list(const std::string& dir) override {
        DIR* handle = opendir(dir.c_str());
        if (!handle) return std::nullopt;
        std::vector<std::string> names;
        while (const dirent* entry = readdir(handle)) names.emplace_back(entry->d_name);
        closedir(handle);
        return names;
    }
    std::unique_ptr<V4l2Node> open(const std::string& path) override {
        // The leading `::` picks the system call over this method. O_CLOEXEC keeps the descriptor
        // out of programs the process starts.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd == -1) return nullptr;
        return std::make_unique<SystemNode>(fd);
    }
};

}  // namespace

std::shared_ptr<V4l2Devices> system_v4l2() { return std::make_shared<SystemDevices>(); }

}  // namespace halvoren::call_leg::camera

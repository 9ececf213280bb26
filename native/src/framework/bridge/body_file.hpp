#pragma once
// A large call body kept in a private temporary file instead of memory: it has no name from the moment
// it is made (or loses it at once where the file system cannot make nameless files), so it is gone from
// the disk as soon as the last owner closes it, whatever ends the call. Readers take it by its
// descriptor or by the descriptor's path.
#include "framework/bridge/payload.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace halvoren::framework::bridge {

class BodyFile {
public:
    // A new empty file in directory (made with mode 0700 when missing), readable and writable by us only.
    static std::expected<std::shared_ptr<BodyFile>, std::string> create(const std::filesystem::path& directory);

    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;
    ~BodyFile();

    std::expected<void, std::string> append(const std::uint8_t* data, std::size_t size);
    std::size_t size() const { return size_; }
    int descriptor() const { return fd_; }
    // A path that opens this file for as long as it lives, for readers that take a file name.
    std::filesystem::path path() const;
    std::expected<Bytes, std::string> read_all() const;

private:
    explicit BodyFile(int fd) : fd_(fd) {}
    int fd_;
    std::size_t size_ = 0;
};

}  // namespace halvoren::framework::bridge

#pragma once
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace halvoren::test {

// A fresh directory under the system's temporary directory, removed at the end.
struct TempDirectory {
    std::filesystem::path path;
    explicit TempDirectory(const std::string& name) {
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               (name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace halvoren::test

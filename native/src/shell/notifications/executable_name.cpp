#include "shell/notifications/executable_name.hpp"

#include <cerrno>
#include <filesystem>
#include <string_view>

namespace halvoren::notifications {

namespace {
std::string find_executable_name() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string name = ec ? std::string(program_invocation_short_name) : exe.filename().string();
    // After a package upgrade replaced the running binary the kernel appends this.
    constexpr std::string_view deleted = " (deleted)";
    if (name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    return name;
}
}  // namespace

const std::string& executable_name() {
    static const std::string name = find_executable_name();
    return name;
}

}  // namespace halvoren::notifications

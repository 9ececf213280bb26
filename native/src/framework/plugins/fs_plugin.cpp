#include "framework/plugins/fs_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/fs_errors.hpp"

#include "framework/acl/no_link_open.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

namespace halvoren::framework::plugins {

namespace fs = std::filesystem;
using bridge::ArgReader;

namespace {
using Scope = std::shared_ptr<const acl::FsScope>;

std::expected<fs::path, std::string> scoped(const Scope& scope, const Call& call, const char* key) {
    auto text = ArgReader(call).required<std::string>(key);
    if (!text) return std::unexpected(text.error());
    return scope->check(*text);
}

bool option(const Call& call, const char* name) {
    const auto& args = call.arguments();
    if (!args.is_object()) return false;
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return false;
    auto it = options->find(name);
    return it != options->end() && it->is_boolean() && it->get<bool>();
}

// A non-negative whole number option, e.g. {"options": {"maxBytes": 524289}}; absent or malformed: none.
std::optional<std::size_t> size_option(const Call& call, const char* name) {
    const auto& args = call.arguments();
    if (!args.is_object()) return std::nullopt;
    auto options = args.find("options");
    if (options == args.end() || !options->is_object()) return std::nullopt;
    auto it = options->find(name);
    if (it == options->end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
    return static_cast<std::size_t>(it->get<std::int64_t>());
}

std::int64_t millis(fs::file_time_type t) {
    // g++ 12 lacks clock_cast; the file clock's offset from the system clock is taken once here.
    auto sys = std::chrono::system_clock::now() + (t - fs::file_time_type::clock::now());
    return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
}

Answer stat_of(const fs::path& path, bool follow) {
    std::error_code ec;
    auto status = follow ? fs::status(path, ec) : fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return std::unexpected(fs_error("stat", path.string(), ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    bool file = fs::is_regular_file(status);
    auto size = file ? fs::file_size(path, ec) : 0;
    auto modified = fs::last_write_time(path, ec);
    return nlohmann::json{{"isFile", file},
                          {"isDirectory", fs::is_directory(status)},
                          {"isSymlink", fs::is_symlink(fs::symlink_status(path, ec))},
                          {"size", ec ? 0 : size},
                          {"mtime", ec ? nlohmann::json(nullptr) : nlohmann::json(millis(modified))}};
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Paths come resolved from the scope; every open refuses a link swapped in since the check.
// Up to `limit` bytes from the start: a preview of a large file never carries the whole of it.
std::expected<bridge::Bytes, std::error_code> read_fd(int fd, std::size_t limit) {
    bridge::Bytes data;
    std::uint8_t chunk[64 * 1024];
    while (data.size() < limit) {
        ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - data.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        if (n == 0) return data;
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

std::expected<void, std::error_code> write_fd(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(last_error());
        data += n, size -= static_cast<std::size_t>(n);
    }
    return {};
}

Answer read_head(const fs::path& path, std::size_t limit) {
    auto fd = acl::open_without_links(path, O_RDONLY);
    if (!fd) return std::unexpected(fs_error("read", path.string(), fd.error()));
    auto data = read_fd(fd->get(), limit);
    if (!data) return std::unexpected(fs_error("read", path.string(), data.error()));
    return bridge::Payload{std::move(*data)};
}

Answer write_whole(const fs::path& path, const bridge::Bytes& data, bool append) {
    auto fd = acl::open_without_links(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    if (!fd) return std::unexpected(fs_error("write", path.string(), fd.error()));
    if (auto written = write_fd(fd->get(), data.data(), data.size()); !written)
        return std::unexpected(fs_error("write", path.string(), written.error()));
    if (::close(fd->release()) != 0) return std::unexpected(fs_error("write", path.string(), last_error()));
    return nlohmann::json(nullptr);
}

Answer copy_whole(const fs::path& from, const fs::path& to) {
    auto in = acl::open_without_links(from, O_RDONLY);
    if (!in) return std::unexpected(fs_error("copy", from.string(), in.error()));
    auto out = acl::open_without_links(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!out) return std::unexpected(fs_error("copy", from.string(), out.error()));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(in->get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(fs_error("copy", from.string(), last_error()));
        if (n == 0) break;
        if (auto written = write_fd(out->get(), chunk, static_cast<std::size_t>(n)); !written)
            return std::unexpected(fs_error("copy", from.string(), written.error()));
    }
    return nlohmann::json(nullptr);
}

Answer list_directory(const fs::path& path) {
    auto fd = acl::open_without_links(path, O_RDONLY | O_DIRECTORY);
    if (!fd) return std::unexpected(fs_error("read directory", path.string(), fd.error()));
    std::unique_ptr<DIR, decltype(&closedir)> dir(fdopendir(fd->get()), &closedir);
    if (!dir) return std::unexpected(fs_error("read directory", path.string(), last_error()));
    fd->release();
    auto entries = nlohmann::json::array();
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        bool known = fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        entries.push_back({{"name", name},
                           {"isFile", known && S_ISREG(st.st_mode)},
                           {"isDirectory", known && S_ISDIR(st.st_mode)},
                           {"isSymlink", known && S_ISLNK(st.st_mode)}});
    }
    return entries;
}

// Runs an *at call on the directory that holds path, opened without links.
template <class Act>
std::expected<void, std::error_code> in_parent(const fs::path& path, Act act) {
    auto parent = acl::open_parent_without_links(path);
    if (!parent) return std::unexpected(parent.error());
    if (act(parent->directory.get(), parent->name.c_str()) != 0) return std::unexpected(last_error());
    return {};
}
}  // namespace

FsPlugin::FsPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope) {
    add_blocking(router, "fs", "exists", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        auto fd = acl::open_without_links(path, O_PATH);
        return nlohmann::json(fd.has_value());
    });
    add_blocking(router, "fs", "mkdir", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        if (option(call, "recursive")) {
            fs::create_directories(path, ec);
        } else if (auto made = in_parent(path, [](int dir, const char* name) { return mkdirat(dir, name, 0755); }); !made) {
            ec = made.error();
        }
        if (ec) return std::unexpected(fs_error("create directory", path.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "read_dir", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return list_directory(path);
    });
    add_blocking(router, "fs", "stat", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return stat_of(path, true);
    });
    add_blocking(router, "fs", "remove", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        if (option(call, "recursive")) {
            // remove_all never follows a link it meets; it removes the link itself.
            if (fs::remove_all(path, ec) == 0 && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        } else {
            auto removed = in_parent(path, [](int dir, const char* name) {
                int rc = unlinkat(dir, name, 0);
                return rc != 0 && (errno == EISDIR || errno == EPERM) ? unlinkat(dir, name, AT_REMOVEDIR) : rc;
            });
            if (!removed) ec = removed.error();
        }
        if (ec) return std::unexpected(fs_error("remove", path.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "rename", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(from, scoped(scope, call, "oldPath"));
        HALVOREN_TRY(to, scoped(scope, call, "newPath"));
        auto source = acl::open_parent_without_links(from);
        auto target = acl::open_parent_without_links(to);
        if (!source) return std::unexpected(fs_error("rename", from.string(), source.error()));
        if (!target) return std::unexpected(fs_error("rename", from.string(), target.error()));
        if (renameat(source->directory.get(), source->name.c_str(), target->directory.get(), target->name.c_str()) != 0)
            return std::unexpected(fs_error("rename", from.string(), last_error()));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "copy_file", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(from, scoped(scope, call, "fromPath"));
        HALVOREN_TRY(to, scoped(scope, call, "toPath"));
        return copy_whole(from, to);
    });
    add_blocking(router, "fs", "read_file", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return read_head(path, size_option(call, "maxBytes").value_or(std::numeric_limits<std::size_t>::max()));
    });
    add_blocking(router, "fs", "write_file", [scope](const Call& call) -> Answer {
        auto* data = std::get_if<bridge::Bytes>(&call.body);
        if (!data) return std::unexpected(std::string("write_file takes the file's bytes as the body"));
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return write_whole(path, *data, option(call, "append"));
    });
}

}  // namespace halvoren::framework::plugins

/*
 * Carries out the page's file commands on paths that the file-system scope has checked. Each
 * handler first turns the path text into a resolved path, then opens the file or its parent
 * directory without following links and works on the open descriptor, so a link put in place after
 * the check is refused and not followed. Handlers share only the read-only scope; everything else
 * lives for one call. Failures come back as text built by fs_error.
 */
#include "framework/plugins/fs_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/body_file.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/fs_errors.hpp"

#include "framework/acl/no_link_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace halvoren::framework::plugins {

namespace fs = std::filesystem;
using bridge::ArgReader;

namespace {
using Scope = std::shared_ptr<const acl::FsScope>;

// Callers must go on with the path returned here, not with the text in the call: the scope's
// answer is what was checked.
std::expected<fs::path, std::string> scoped(const Scope& scope, const Call& call, const char* key) {
    auto text = ArgReader(call).required<std::string>(key);
    if (!text) return std::unexpected(text.error());
    return scope->check(*text);
}

// For commands that take an entry away from its place, remove and rename. The stricter check
// refuses the scope's own roots, which scoped would let through.
std::expected<fs::path, std::string> scoped_below_root(const Scope& scope, const Call& call, const char* key) {
    auto text = ArgReader(call).required<std::string>(key);
    if (!text) return std::unexpected(text.error());
    return scope->check_below_root(*text);
}

// Only a real boolean true counts. A missing options object, the text "true" or the number 1 all
// give false, so a malformed call gets the narrower action, such as a remove that is not
// recursive.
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
    // 1.5 is not an integer and counts as absent. A number too large for a signed 64-bit value
    // turns negative in the conversion and counts as absent too.
    if (it == options->end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
    return static_cast<std::size_t>(it->get<std::int64_t>());
}

// Whole milliseconds, the rest cut off: 12 s and 345678901 ns give 12345. Times before 1970 work
// as well, since tv_nsec still counts forward: -1 s and 500000000 ns give -500.
std::int64_t millis(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The path itself, never what a link swapped in since the check points to.
Answer stat_of(const fs::path& path) {
    auto status = acl::status_without_links(path);
    if (!status) return std::unexpected(fs_error("stat", path.string(), status.error()));
    // Only a regular file reports its size; a directory or a link answers 0.
    const bool file = S_ISREG(status->st_mode);
    return nlohmann::json{{"isFile", file},
                          {"isDirectory", S_ISDIR(status->st_mode)},
                          {"isSymlink", S_ISLNK(status->st_mode)},
                          {"size", file ? static_cast<std::uint64_t>(status->st_size) : 0},
                          {"mtime", millis(status->st_mtim)}};
}

// Paths come resolved from the scope; every open refuses a link swapped in since the check.
// Up to `limit` bytes from the start: a preview of a large file never carries the whole of it.
std::expected<bridge::Bytes, std::error_code> read_fd(int fd, std::size_t limit) {
    bridge::Bytes data;
    std::uint8_t chunk[64 * 1024];
    while (data.size() < limit) {
        // The last read asks for no more than is left: with a limit of 100000 the first read asks
        // for 65536 bytes and, if it gets them all, the second for 34464.
        ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - data.size()));
        // A signal can interrupt the call before it has read anything; that is no failure, so it
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(acl::last_error());
        // The file ended before the limit, so the caller gets fewer bytes than it allowed, or none
        // for an empty file.
        if (n == 0) return data;
        data.insert(data.end(), chunk, chunk + n);
    }
    return data;
}

std::expected<void, std::error_code> write_fd(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(acl::last_error());
        // One write may take only part of the data. If 4 of 10 bytes went out, the next round
        // starts at the fifth byte with 6 left.
        data += n, size -= static_cast<std::size_t>(n);
    }
    return {};
}

// Reads a regular file only: a pipe or a device would hold the thread for as long as its writer
// likes. Without a byte limit a file above read_file_limit is refused before anything is read.
Answer read_head(const fs::path& path, std::optional<std::size_t> max_bytes) {
    auto file = acl::open_regular_file(path);
    if (!file) return std::unexpected(fs_error("read", path.string(), file.error()));
    const auto size = static_cast<std::uint64_t>(file->status.st_size);
    // A maxBytes within the limit makes the file's size irrelevant, as only its head is read:
    // 524289 on a file of 1 GiB answers 524289 bytes. A maxBytes above the limit is treated like
    // none, so a file that is too large is refused and not silently cut short.
    if ((!max_bytes || *max_bytes > read_file_limit) && size > read_file_limit)
        return std::unexpected("failed to read " + path.string() + ": the file is larger than the limit of " +
                               std::to_string(read_file_limit) + " bytes");
    // The cap is applied once more because the file can grow after its size was taken.
    auto data = read_fd(file->fd.get(), std::min(max_bytes.value_or(read_file_limit), read_file_limit));
    if (!data) return std::unexpected(fs_error("read", path.string(), data.error()));
    return bridge::Payload{std::move(*data)};
}

// Copies everything in `in` from its start, whatever its offset.
std::expected<void, std::error_code> copy_fd(int in, int out) {
    std::uint8_t chunk[64 * 1024];
    for (off_t at = 0;;) {
        // pread takes its position as an argument and leaves the descriptor's own offset alone, so
        // the position has to be moved on by hand after each chunk.
        ssize_t n = ::pread(in, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(acl::last_error());
        if (n == 0) return {};
        if (auto written = write_fd(out, chunk, static_cast<std::size_t>(n)); !written) return written;
        at += n;
    }
}

// The bytes come in memory, or (a large body) in a file of their own.
Answer write_whole(const fs::path& path, const bridge::Payload& body, bool append) {
    // With O_APPEND each write lands at the file's current end. Without it the old content is gone
    // from the moment of the open, before the first new byte is written. The mode applies only to
    // a file created here, less the process's umask.
    auto fd = acl::open_without_links(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    if (!fd) return std::unexpected(fs_error("write", path.string(), fd.error()));
    auto* file = std::get_if<bridge::BodyFilePtr>(&body);
    auto* data = std::get_if<bridge::Bytes>(&body);
    // The body must hold one of the two kinds, since with neither data would be null here. The
    // write_file handler tests the body before it calls this.
    auto written = file ? copy_fd((*file)->descriptor(), fd->get()) : write_fd(fd->get(), data->data(), data->size());
    if (!written) return std::unexpected(fs_error("write", path.string(), written.error()));
    // Some file systems report a failed write only at close, which the descriptor's owner would
    // not pass on. Releasing it first keeps the owner from closing the same number again.
    if (::close(fd->release()) != 0) return std::unexpected(fs_error("write", path.string(), acl::last_error()));
    return nlohmann::json(nullptr);
}

// The target is emptied only once it is known not to be the source: copying a file onto itself (or
// onto another name of it) would otherwise leave it empty.
Answer copy_whole(const fs::path& from, const fs::path& to) {
    // Each failure names the source path, even when it was the target that could not be opened or
    // written.
    const auto failed = [&](const std::error_code& ec) { return std::unexpected(fs_error("copy", from.string(), ec)); };
    auto in = acl::open_regular_file(from);
    if (!in) return failed(in.error());
    auto out = acl::open_without_links(to, O_WRONLY | O_CREAT, 0644);
    if (!out) return failed(out.error());
    struct stat target {};
    if (fstat(out->get(), &target) != 0) return failed(acl::last_error());
    // Inode numbers repeat from one file system to another, so the device has to match as well.
    if (target.st_dev == in->status.st_dev && target.st_ino == in->status.st_ino)
        return failed(acl::make_error_code(acl::FileRefusal::same_file));
    // Without this a shorter source would leave the old tail in place: 10 bytes copied over a file
    // of 100 would keep the last 90.
    if (ftruncate(out->get(), 0) != 0) return failed(acl::last_error());
    if (auto copied = copy_fd(in->fd.get(), out->get()); !copied) return failed(copied.error());
    return nlohmann::json(nullptr);
}

Answer list_directory(const fs::path& path) {
    auto fd = acl::open_without_links(path, O_RDONLY | O_DIRECTORY);
    if (!fd) return std::unexpected(fs_error("read directory", path.string(), fd.error()));
    std::unique_ptr<DIR, decltype(&closedir)> dir(fdopendir(fd->get()), &closedir);
    if (!dir) return std::unexpected(fs_error("read directory", path.string(), acl::last_error()));
    // From here closedir closes the descriptor, so the first owner has to let go. Released only
    // after fdopendir succeeded; on failure the descriptor still belongs to fd and is closed by
    // it.
    fd->release();
    auto entries = nlohmann::json::array();
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // An entry can vanish between the listing and this look. It then stays in the answer with
        // all three kinds false, and the rest of the directory is still listed.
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
    // The action gets the open parent directory and the bare last name. It must return 0 on
    // success, or another value with errno set. The directory stays open until the action is done,
    // so swapping a directory higher up the path cannot send it elsewhere.
    auto parent = acl::open_parent_without_links(path);
    if (!parent) return std::unexpected(parent.error());
    if (act(parent->directory.get(), parent->name.c_str()) != 0) return std::unexpected(acl::last_error());
    return {};
}
}  // namespace

FsPlugin::FsPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope) {
    add_blocking(router, "fs", "exists", [scope](const Call& call) -> Answer {
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        // O_PATH needs no read permission on the file itself, so an unreadable file still exists.
        // An open that fails for whatever reason answers false, not an error.
        return nlohmann::json(acl::open_without_links(*path, O_PATH).has_value());
    });
    add_blocking(router, "fs", "mkdir", [scope](const Call& call) -> Answer {
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        // The plain form makes one directory and fails if its parent is missing or the name is
        // already taken.
        auto made = option(call, "recursive")
                        ? acl::make_directories_without_links(*path)
                        : in_parent(*path, [](int dir, const char* name) { return mkdirat(dir, name, 0755); });
        if (!made) return std::unexpected(fs_error("create directory", path->string(), made.error()));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "read_dir", [scope](const Call& call) -> Answer {
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        return list_directory(*path);
    });
    add_blocking(router, "fs", "stat", [scope](const Call& call) -> Answer {
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        return stat_of(*path);
    });
    add_blocking(router, "fs", "remove", [scope](const Call& call) -> Answer {
        auto path = scoped_below_root(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        auto removed = option(call, "recursive") ? acl::remove_tree_without_links(*path)
                                                 : in_parent(*path, [](int dir, const char* name) {
                                                       // Linux answers EISDIR when a plain unlinkat meets a
                                                       // directory. The second call then removes it, but
                                                       // only if it is empty; otherwise its error is the
                                                       // one reported. A symbolic link is removed itself,
                                                       // not what it points to.
                                                       int rc = unlinkat(dir, name, 0);
                                                       return rc != 0 && errno == EISDIR ? unlinkat(dir, name, AT_REMOVEDIR) : rc;
                                                   });
        if (!removed) return std::unexpected(fs_error("remove", path->string(), removed.error()));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "rename", [scope](const Call& call) -> Answer {
        auto from = scoped_below_root(scope, call, "oldPath");
        if (!from) return std::unexpected(from.error());
        auto to = scoped_below_root(scope, call, "newPath");
        if (!to) return std::unexpected(to.error());
        // Both parents are open before anything moves, so a bad target path fails with the source
        // untouched. An existing file at the new path is replaced, and a move to another file
        // system fails, as renameat does not copy.
        auto source = acl::open_parent_without_links(*from);
        if (!source) return std::unexpected(fs_error("rename", from->string(), source.error()));
        auto target = acl::open_parent_without_links(*to);
        if (!target) return std::unexpected(fs_error("rename", from->string(), target.error()));
        if (renameat(source->directory.get(), source->name.c_str(), target->directory.get(), target->name.c_str()) != 0)
            return std::unexpected(fs_error("rename", from->string(), acl::last_error()));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "copy_file", [scope](const Call& call) -> Answer {
        auto from = scoped(scope, call, "fromPath");
        if (!from) return std::unexpected(from.error());
        auto to = scoped(scope, call, "toPath");
        if (!to) return std::unexpected(to.error());
        return copy_whole(*from, *to);
    });
    add_blocking(router, "fs", "read_file", [scope](const Call& call) -> Answer {
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        return read_head(*path, size_option(call, "maxBytes"));
    });
    add_blocking(router, "fs", "write_file", [scope](const Call& call) -> Answer {
        // Tested before the path is looked at, so a call with the wrong kind of body creates or
        // empties no file.
        if (!bridge::is_bytes(call.body)) return std::unexpected(std::string("write_file takes the file's bytes as the body"));
        auto path = scoped(scope, call, "path");
        if (!path) return std::unexpected(path.error());
        return write_whole(*path, call.body, option(call, "append"));
    });
}

}  // namespace halvoren::framework::plugins

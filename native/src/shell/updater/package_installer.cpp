/*
 * Puts package bytes on disk and installs them, either through a system package tool started by
 * pkexec or by swapping the program file itself. The rpm and dpkg calls share one runner, which
 * waits for the child and turns its outcome into an error text. replace_program_file uses
 * write_package for a staged copy, then sets its mode and renames it.
 */
#include "shell/updater/package_installer.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace halvoren::updater {

std::expected<void, std::string> write_package(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected("cannot create " + file.parent_path().string() + ": " + ec.message());

    // O_TRUNC discards what an earlier attempt left, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("cannot write " + file.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    // write may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at offset
    // 4 and asks for 6. An interrupted call is simply repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Copied before close, which may change errno.
            const std::string text = std::strerror(errno);
            ::close(fd);
            return std::unexpected("cannot write " + file.string() + ": " + text);
        }
        written += static_cast<std::size_t>(n);
    }
    // Some file systems report a write error only at close, so its result counts too.
    if (::close(fd) != 0) return std::unexpected("cannot write " + file.string() + ": " + std::strerror(errno));
    return {};
}

namespace {
// Runs pkexec with an argument vector, no shell: the path is passed through as one argument.
std::expected<void, std::string> run_pkexec(const gchar* const* argv) {
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                      &wait_status, &error)) {
        std::string text = error->message;
        g_error_free(error);
        return std::unexpected(text);
    }
    g_free(out);
    std::string child_error;
    if (err) {
        // The child may write bytes that are not UTF-8; those are replaced so the error text stays
        // valid.
        gchar* valid = g_utf8_make_valid(err, -1);
        child_error = valid;
        g_free(valid);
        g_free(err);
    }
    // True only for exit status 0; otherwise it fills error, which is still null after the
    // successful spawn.
    if (g_spawn_check_wait_status(wait_status, &error)) return {};
    // The prompt tool and rpm say what went wrong on standard error.
    std::string text = child_error.empty() ? std::string(error->message) : child_error;
    g_error_free(error);
    return std::unexpected(text);
}
}  // namespace

std::expected<void, std::string> run_rpm_upgrade(const std::filesystem::path& file) {
    const std::string path = file.string();
    // rpm skips its own signature check here, so the bytes must be verified before they reach the
    // file. path must outlive argv, which holds its pointer.
    const gchar* argv[] = {"pkexec", "rpm", "-U", "--nosignature", path.c_str(), nullptr};
    return run_pkexec(argv);
}

std::expected<void, std::string> run_deb_install(const std::filesystem::path& file) {
    const std::string path = file.string();
    const gchar* argv[] = {"pkexec", "dpkg", "-i", path.c_str(), nullptr};
    return run_pkexec(argv);
}

std::expected<void, std::string> replace_program_file(const std::filesystem::path& file,
                                                      std::span<const uint8_t> bytes) {
    std::error_code ec;
    if (!file.is_absolute() || !std::filesystem::is_regular_file(file, ec))
        return std::unexpected("the running program file " + file.string() + " is not a regular file");
    // Written beside it and renamed over it, so the old file stays whole until the new one is.
    auto staged = file;
    // Appends to the name without a separator, so app becomes app.update in the same directory,
    // where a rename stays within one file system.
    staged += ".update";
    if (auto written = write_package(staged, bytes); !written) return written;
    // write_package creates the file with mode 0600; the program needs 0755 before it takes the
    // old one's place.
    std::filesystem::permissions(staged, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec,
                                 ec);
    // ec keeps the first failure, so a failed mode change skips the rename.
    if (!ec) std::filesystem::rename(staged, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(staged, ignored);
        return std::unexpected("cannot replace " + file.string() + ": " + ec.message());
    }
    return {};
}

}  // namespace halvoren::updater

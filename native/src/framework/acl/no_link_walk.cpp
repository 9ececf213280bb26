/*
 * Does file work through open descriptors instead of repeated path lookups. Creating walks down
 * from the root and removing recurses from the parent, and each step names one entry in a
 * directory already held open, so a link swapped in higher up cannot redirect it. System errors
 * and this code's own refusals both come back as std::error_code, told apart by their category.
 */
#include "framework/acl/no_link_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

namespace halvoren::framework::acl {

namespace {
// Keeps refusals apart from errno numbers: not_regular is 1, which in the generic category would
// read as EPERM.
class FileRefusalCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::not_regular: return "not a regular file";
            case FileRefusal::too_large: return "the file is larger than the limit";
            case FileRefusal::same_file: return "source and target are the same file";
            case FileRefusal::too_deep: return "the directory tree is too deep";
        }
        return "refused";
    }
};

// Linux reports EISDIR when a directory is unlinked as if it were a file.
bool is_directory_error(int error) { return error == EISDIR; }

struct DirectoryClose {
    void operator()(DIR* d) const { closedir(d); }
};
}  // namespace

const std::error_category& file_refusal_category() {
    // Error categories compare by address, so there must be just one object.
    static const FileRefusalCategory category;
    return category;
}

std::error_code make_error_code(FileRefusal refusal) { return {static_cast<int>(refusal), file_refusal_category()}; }

// Call it right after the failing call, since a later one may overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<RegularFile, std::error_code> open_regular_file(const std::filesystem::path& resolved) {
    auto fd = open_without_links(resolved, O_RDONLY | O_NONBLOCK);
    if (!fd) return std::unexpected(fd.error());
    RegularFile file{std::move(*fd), {}};
    // Asks the open descriptor, not the path, so the answer holds for the file that will be read
    // even if the name is replaced meanwhile.
    if (fstat(file.fd.get(), &file.status) != 0) return std::unexpected(last_error());
    if (!S_ISREG(file.status.st_mode)) return std::unexpected(make_error_code(FileRefusal::not_regular));
    // Reads of a regular file never wait; the flag is dropped all the same so reads behave plainly.
    fcntl(file.fd.get(), F_SETFL, fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

std::expected<UniqueFd, std::error_code> open_directory_at(int dir, const char* name) {
    int fd = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    return UniqueFd(fd);
}

std::expected<void, std::error_code> make_directories_without_links(const std::filesystem::path& resolved) {
    if (!resolved.is_absolute()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    auto dir = open_without_links(resolved.root_path(), O_RDONLY | O_DIRECTORY);
    if (!dir) return std::unexpected(dir.error());
    for (const auto& part : resolved.relative_path()) {
        if (part.empty() || part == ".") continue;
        // EEXIST says only that the name is taken; the open that follows fails if it is a file or
        // a link.
        if (mkdirat(dir->get(), part.c_str(), 0755) != 0 && errno != EEXIST) return std::unexpected(last_error());
        auto next = open_directory_at(dir->get(), part.c_str());
        if (!next) return std::unexpected(next.error());
        *dir = std::move(*next);
    }
    return {};
}

std::expected<void, std::error_code> remove_tree_at(int dir, const char* name, int max_depth) {
    // Tried as a file first, which also removes a link as itself. The error then tells whether it
    // is a directory, with no separate look-up that could be outdated by the time of the removal.
    if (unlinkat(dir, name, 0) == 0) return {};
    if (!is_directory_error(errno)) return std::unexpected(last_error());
    // With max_depth 1 a directory of plain files goes, but a subdirectory in it stops the
    // removal, even an empty one. What was removed before that stays removed.
    if (max_depth <= 0) return std::unexpected(make_error_code(FileRefusal::too_deep));
    auto child = open_directory_at(dir, name);
    if (!child) return std::unexpected(child.error());
    std::unique_ptr<DIR, DirectoryClose> entries(fdopendir(child->get()));
    if (!entries) return std::unexpected(last_error());
    // The stream now owns the descriptor and closes it, so child must let go or it would be closed
    // twice; the number stays valid while entries lives.
    const int child_fd = child->release();
    while (dirent* entry = readdir(entries.get())) {
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (auto removed = remove_tree_at(child_fd, entry_name.c_str(), max_depth - 1); !removed) return removed;
    }
    // Works only once the directory is empty, so an entry added in the meantime makes it fail.
    if (unlinkat(dir, name, AT_REMOVEDIR) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> remove_tree_without_links(const std::filesystem::path& resolved) {
    auto parent = open_parent_without_links(resolved);
    if (!parent) return std::unexpected(parent.error());
    return remove_tree_at(parent->directory.get(), parent->name.c_str());
}

std::expected<struct stat, std::error_code> status_without_links(const std::filesystem::path& resolved) {
    // O_PATH does not open the file for reading, so this needs no read permission on it and does
    // not wait on a pipe.
    auto fd = open_without_links(resolved, O_PATH);
    if (!fd) return std::unexpected(fd.error());
    struct stat status {};
    if (fstat(fd->get(), &status) != 0) return std::unexpected(last_error());
    return status;
}

}  // namespace halvoren::framework::acl

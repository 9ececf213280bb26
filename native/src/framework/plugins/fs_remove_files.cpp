/*
 * Removes a list of files in one call and counts what became of each. The list is checked as a
 * whole first; then each path goes through the scope, a look at the path as given, and a second
 * look through its opened parent directory before it is unlinked. Parent directories are opened
 * once and reused until the call ends. A failure on one path is recorded and the loop goes on.
 */
#include "framework/plugins/fs_remove_files.hpp"

#include "framework/acl/no_link_open.hpp"
#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/fs_errors.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace halvoren::framework::plugins {

namespace fs = std::filesystem;

namespace {

// Far above any cache; bounds the work one call can ask for.
constexpr std::size_t most_paths = 200000;

std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

// Parent directories opened without links, kept for the call: a cache's files share one or two.
class ParentDirectories {
public:
    // The descriptor returned stays owned by the map: callers must not close it, and it is valid
    // as long as this object. A directory that could not be opened is not remembered, so the next
    // path in it tries again.
    std::expected<int, std::error_code> open(const fs::path& directory) {
        auto it = open_.find(directory.native());
        if (it != open_.end()) return it->second.get();
        auto fd = acl::open_without_links(directory, O_RDONLY | O_DIRECTORY);
        if (!fd) return std::unexpected(fd.error());
        return open_.emplace(directory.native(), std::move(*fd)).first->second.get();
    }

private:
    std::unordered_map<std::string, acl::UniqueFd> open_;
};

enum class Outcome { Removed, Missing, Failed };

// The error text is filled only for Failed.
struct Removal {
    Outcome outcome;
    std::string error;
};

// The path as given is looked at too: the scope resolves links, and removing through a link
// would delete what it points to.
Removal remove_one(const acl::FsScope& scope, ParentDirectories& parents, const std::string& text) {
    auto resolved = scope.check(text);
    if (!resolved) return {Outcome::Failed, resolved.error()};
    const fs::path& path = *resolved;
    auto fail = [&](const std::error_code& ec) { return Removal{Outcome::Failed, fs_error("remove", path.string(), ec)}; };
    struct stat given {};
    if (lstat(text.c_str(), &given) != 0)
        return errno == ENOENT ? Removal{Outcome::Missing, {}} : fail(errno_code());
    // A directory gets an error of its own; links, pipes and devices all report that the operation
    // is not permitted.
    if (!S_ISREG(given.st_mode)) return fail(std::make_error_code(S_ISDIR(given.st_mode) ? std::errc::is_a_directory : std::errc::operation_not_permitted));
    auto dir = parents.open(path.parent_path());
    if (!dir) return fail(dir.error());
    const auto name = path.filename();
    struct stat found {};
    // Looks through the same open directory and name that unlinkat uses below, and does not follow
    // a link, so both refer to an entry of the same directory.
    if (fstatat(*dir, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Removal{Outcome::Missing, {}} : fail(errno_code());
    // Swapped for something else since the look above.
    if (!S_ISREG(found.st_mode)) return fail(std::make_error_code(std::errc::operation_not_permitted));
    // Someone else may remove the file after the look above; that counts as missing too.
    if (unlinkat(*dir, name.c_str(), 0) != 0) return errno == ENOENT ? Removal{Outcome::Missing, {}} : fail(errno_code());
    return {Outcome::Removed, {}};
}

std::expected<std::vector<std::string>, std::string> path_list(const Call& call) {
    auto list = bridge::ArgReader(call).required<nlohmann::json>("paths");
    if (!list) return std::unexpected(list.error());
    if (!list->is_array()) return std::unexpected(std::string("remove_files takes `paths` as a list of texts"));
    if (list->size() > most_paths)
        return std::unexpected("remove_files takes at most " + std::to_string(most_paths) + " paths");
    std::vector<std::string> paths;
    paths.reserve(list->size());
    for (const auto& item : *list) {
        // One item that is not text refuses the whole call, before any file has been touched.
        if (!item.is_string()) return std::unexpected(std::string("remove_files takes `paths` as a list of texts"));
        paths.push_back(item.get<std::string>());
    }
    return paths;
}

}  // namespace

FsRemoveFilesPlugin::FsRemoveFilesPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope) {
    add_blocking(router, "fs", "remove_files", [scope](const Call& call) -> Answer {
        auto paths = path_list(call);
        if (!paths) return std::unexpected(paths.error());
        ParentDirectories parents;
        std::size_t removed = 0, missing = 0;
        auto failed = nlohmann::json::array();
        for (const auto& path : *paths) {
            auto removal = remove_one(*scope, parents, path);
            if (removal.outcome == Outcome::Removed) ++removed;
            else if (removal.outcome == Outcome::Missing) ++missing;
            else failed.push_back({{"path", path}, {"error", removal.error}});
        }
        // The three add up to the number of paths given: of 5 paths, 3 removed and 1 missing leave
        // 1 entry in failed.
        return nlohmann::json{{"removed", removed}, {"missing", missing}, {"failed", failed}};
    });
}

}  // namespace halvoren::framework::plugins

#pragma once
// Where the file-system commands may reach. A pattern "DIR" admits the directory itself, "DIR/**"
// everything below it, "DIR/*" the entries directly in it. A path is admitted only as what it really
// names: ".." segments are refused, symbolic links are resolved by the system before the check, and a
// path that cannot be resolved (too long, a loop, a link to nowhere) is refused rather than guessed.
// Open what check() answers with open_without_links (no_link_open.hpp), so a link swapped in later
// is not followed.
#include "framework/acl/scope_directories.hpp"

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace halvoren::framework::acl {

class FsScope {
public:
    FsScope(const std::vector<std::string>& patterns, const ScopeDirectories& directories);

    // The resolved path to work on, or "forbidden path: PATH".
    std::expected<std::filesystem::path, std::string> check(const std::string& path) const;

    // As check(), but also refuses a root of the scope and any directory that holds one: a root can be
    // emptied, never removed or renamed. "a root of the file scope cannot be removed or renamed: PATH".
    std::expected<std::filesystem::path, std::string> check_below_root(const std::string& path) const;

    // Admits one more file, e.g. the one the user just chose in a save dialog. Any thread.
    void allow_file(const std::filesystem::path& file);

private:
    enum class Depth { Itself, Children, Below };
    struct Rule {
        std::filesystem::path root;
        Depth depth;
    };
    bool admits(const std::filesystem::path& resolved) const;
    bool holds_root(const std::filesystem::path& resolved) const;

    std::vector<Rule> rules_;
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> chosen_files_;
};

// What an absolute path really names: its existing part resolved by the system, the names that do
// not exist yet appended. Fails on anything it cannot resolve; it never falls back to the text.
std::expected<std::filesystem::path, std::error_code> resolve_strictly(const std::filesystem::path& path);

}  // namespace halvoren::framework::acl

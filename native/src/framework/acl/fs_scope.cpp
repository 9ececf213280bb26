/*
 * Resolves a path to what it names on disk and compares the result with rules whose roots went
 * through the same resolution at construction. Checking a path resolves it first and then looks
 * for a chosen file or a rule that admits it; the stricter check also refuses roots and their
 * ancestors. The rules do not change after construction and are read without the lock, while the
 * chosen files can grow at any time and need it.
 */
#include "framework/acl/fs_scope.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace halvoren::framework::acl {

namespace fs = std::filesystem;

std::expected<fs::path, std::error_code> resolve_strictly(const fs::path& path) {
    const auto fail = [](std::errc e) { return std::unexpected(std::make_error_code(e)); };
    if (!path.is_absolute()) return fail(std::errc::invalid_argument);
    if (path.native().size() >= PATH_MAX) return fail(std::errc::filename_too_long);
    for (const auto& part : path) {
        if (part.native().size() > NAME_MAX) return fail(std::errc::filename_too_long);
        if (part == "..") return fail(std::errc::permission_denied);
    }
    // The longest prefix that exists is resolved by the system; only names that do not exist yet are
    // appended, and a name that exists as a link to nowhere is refused, since writing would follow it.
    fs::path existing = path;
    // Collects the missing names from the end backwards. If only "/home/a" exists,
    // "/home/a/new/x.txt" fails twice, rest grows from "x.txt" to "new/x.txt", and the result is
    // the resolved "/home/a" plus that.
    fs::path rest;
    for (;;) {
        std::unique_ptr<char, decltype(&std::free)> real(realpath(existing.c_str(), nullptr), &std::free);
        if (real) {
            fs::path resolved = rest.empty() ? fs::path(real.get()) : fs::path(real.get()) / rest;
            if (resolved.native().size() >= PATH_MAX) return fail(std::errc::filename_too_long);
            return resolved;
        }
        // Only a missing name leads one level up; a link loop or a denied directory ends the
        // search with the system's error.
        if (errno != ENOENT) return std::unexpected(std::error_code(errno, std::generic_category()));
        struct stat st;
        if (lstat(existing.c_str(), &st) == 0) return fail(std::errc::too_many_symbolic_link_levels);
        if (existing == existing.root_path()) return fail(std::errc::no_such_file_or_directory);
        auto name = existing.filename();
        // A trailing slash shows up as an empty last name, and the parent of "/a/new/" is
        // "/a/new", so the real name is picked up on the next turn.
        if (!name.empty() && name != ".") rest = rest.empty() ? name : name / rest;
        existing = existing.parent_path();
    }
}

FsScope::FsScope(const std::vector<std::string>& patterns, const ScopeDirectories& directories) {
    for (const auto& pattern : patterns) {
        Depth depth = Depth::Itself;
        std::string base = pattern;
        if (base.ends_with("/**")) depth = Depth::Below, base.resize(base.size() - 3);
        else if (base.ends_with("/*")) depth = Depth::Children, base.resize(base.size() - 2);
        // A pattern that cannot be expanded or resolved is left out without an error and so admits
        // nothing.
        if (auto root = directories.expand(base))
            if (auto resolved = resolve_strictly(*root)) rules_.push_back({*resolved, depth});
    }
}

void FsScope::allow_file(const fs::path& file) {
    auto resolved = resolve_strictly(file);
    if (!resolved) return;
    // Taken only after the path is resolved, so no one waits for the lock during disk access.
    std::lock_guard lock(mutex_);
    chosen_files_.push_back(*resolved);
}

bool FsScope::admits(const fs::path& resolved) const {
    {
        std::lock_guard lock(mutex_);
        for (const auto& file : chosen_files_)
            if (resolved == file) return true;
    }
    for (const auto& rule : rules_) {
        if (resolved == rule.root) {
            if (rule.depth == Depth::Itself) return true;
            continue;
        }
        // Compared name by name: below "/data", "/data/a/b" gives "a/b", two names, which fits
        // Below but not Children, and "/database" gives "../database" and is refused.
        auto rel = resolved.lexically_relative(rule.root);
        if (rel.empty() || *rel.begin() == "..") continue;
        if (rule.depth == Depth::Below) return true;
        if (rule.depth == Depth::Children && std::distance(rel.begin(), rel.end()) == 1) return true;
    }
    return false;
}

bool FsScope::holds_root(const fs::path& resolved) const {
    for (const auto& rule : rules_) {
        if (rule.root == resolved) return true;
        // The reverse of the test in admits: seen from "/home/a", the root "/home/a/docs" is
        // "docs", so removing "/home/a" would take the root with it.
        auto rel = rule.root.lexically_relative(resolved);
        if (!rel.empty() && *rel.begin() != "..") return true;
    }
    return false;
}

std::expected<fs::path, std::string> FsScope::check_below_root(const std::string& text) const {
    auto resolved = check(text);
    if (resolved && holds_root(*resolved))
        return std::unexpected("a root of the file scope cannot be removed or renamed: " + text);
    return resolved;
}

std::expected<fs::path, std::string> FsScope::check(const std::string& text) const {
    auto refused = [&] { return std::unexpected("forbidden path: " + text); };
    // System calls stop at a null byte, so the path they used would be shorter than the text
    // given.
    if (text.empty() || text.find('\0') != std::string::npos) return refused();
    auto resolved = resolve_strictly(fs::path(text));
    if (!resolved || !admits(*resolved)) return refused();
    return *resolved;
}

}  // namespace halvoren::framework::acl

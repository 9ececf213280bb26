#include "framework/acl/fs_scope.hpp"

namespace halvoren::framework::acl {

namespace fs = std::filesystem;

namespace {
// A link whose target is missing is left unresolved by canonicalisation; following it later (by
// writing through it) could land anywhere.
bool passes_dangling_link(const fs::path& path) {
    fs::path walked;
    for (const auto& part : path) {
        walked /= part;
        std::error_code ec;
        auto status = fs::symlink_status(walked, ec);
        if (ec || !fs::exists(status)) return false;
        if (fs::is_symlink(status) && !fs::exists(walked, ec)) return true;
    }
    return false;
}
}  // namespace

fs::path resolve_existing_prefix(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

FsScope::FsScope(const std::vector<std::string>& patterns, const ScopeDirectories& directories) {
    for (const auto& pattern : patterns) {
        Depth depth = Depth::Itself;
        std::string base = pattern;
        if (base.ends_with("/**")) depth = Depth::Below, base.resize(base.size() - 3);
        else if (base.ends_with("/*")) depth = Depth::Children, base.resize(base.size() - 2);
        if (auto root = directories.expand(base)) rules_.push_back({resolve_existing_prefix(*root), depth});
    }
}

void FsScope::allow_file(const fs::path& file) {
    std::lock_guard lock(mutex_);
    chosen_files_.push_back(resolve_existing_prefix(file));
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
        auto rel = resolved.lexically_relative(rule.root);
        if (rel.empty() || *rel.begin() == "..") continue;
        if (rule.depth == Depth::Below) return true;
        if (rule.depth == Depth::Children && std::distance(rel.begin(), rel.end()) == 1) return true;
    }
    return false;
}

std::expected<fs::path, std::string> FsScope::check(const std::string& text) const {
    auto refused = [&] { return std::unexpected("forbidden path: " + text); };
    if (text.empty() || text.find('\0') != std::string::npos) return refused();
    fs::path path(text);
    if (!path.is_absolute()) return refused();
    for (const auto& part : path)
        if (part == "..") return refused();
    if (passes_dangling_link(path)) return refused();
    fs::path resolved = resolve_existing_prefix(path);
    if (!admits(resolved)) return refused();
    return resolved;
}

}  // namespace halvoren::framework::acl

/*
 * Answers the page's path commands, each registered as a blocking handler that reads its arguments
 * and returns a string, a boolean or an error text. Apart from resolve_directory and is_absolute,
 * they pass their result or input through one normalising helper, so they agree on trailing
 * slashes and dots. The work is on the text alone: ".." is folded without following symbolic
 * links, and a result need not exist.
 */
#include "framework/plugins/path_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"

#include <glib.h>

#include <map>

namespace halvoren::framework::plugins {

namespace fs = std::filesystem;
using bridge::ArgReader;

namespace {
// The first element that is not a string fails the whole call. An empty list is accepted: join
// then answers "." and resolve the working directory.
std::expected<std::vector<std::string>, std::string> read_paths(const Call& call) {
    auto list = ArgReader(call).required<nlohmann::json>("paths");
    if (!list) return std::unexpected(list.error());
    if (!list->is_array()) return std::unexpected("invalid args `paths` for command `" + call.name + "`: invalid type: " + bridge::describe(*list) + ", expected a sequence");
    std::vector<std::string> out;
    for (const auto& p : *list) {
        if (!p.is_string()) return std::unexpected("invalid args `paths` for command `" + call.name + "`: invalid type: " + bridge::describe(p) + ", expected a string");
        out.push_back(p.get<std::string>());
    }
    return out;
}

// Folds "." and ".." and drops a trailing slash: "a/./b/../c/" becomes "a/c/" and then "a/c".
// Empty input becomes ".".
std::string normalized(const std::string& path) {
    if (path.empty()) return ".";
    std::string out = fs::path(path).lexically_normal().string();
    // With the slash left on, filename() of "a/b/" would be empty and parent_path() would be
    // "a/b", breaking basename and dirname. The size test keeps the root "/" intact.
    if (out.size() > 1 && out.ends_with('/')) out.pop_back();
    return out.empty() ? "." : out;
}
}  // namespace

PathPlugin::PathPlugin(bridge::CommandRouter& router, acl::ScopeDirectories dirs, std::string identifier) {
    auto cache = fs::path(g_get_user_cache_dir()) / identifier;
    // Built once and copied into the handler, so the directories stay as they were at
    // construction.
    std::map<std::string, fs::path> directories{
        {"AppLocalData", dirs.app_local_data}, {"AppData", dirs.app_data},        {"AppConfig", dirs.app_config},
        {"AppCache", cache},                   {"Download", dirs.download},       {"Home", g_get_home_dir()},
        {"Temp", g_get_tmp_dir()},
    };
    add_blocking(router, "path", "resolve_directory", [directories](const Call& call) -> Answer {
        ArgReader args(call);
        auto name = args.required<std::string>("directory");
        if (!name) return std::unexpected(name.error());
        auto sub = args.optional<std::string>("path");
        // Two layers: the outer holds a read error, the inner is empty when no path was given.
        if (!sub) return std::unexpected(sub.error());
        auto it = directories.find(*name);
        if (it == directories.end()) return std::unexpected("unknown directory " + *name);
        const std::string below = sub->value_or("");
        // Appending an empty path would add a trailing slash, turning "/home/u" into "/home/u/",
        // so the directory is then used as it is.
        return nlohmann::json((below.empty() ? it->second : it->second / below).lexically_normal().string());
    });
    add_blocking(router, "path", "join", [](const Call& call) -> Answer {
        auto paths = read_paths(call);
        if (!paths) return std::unexpected(paths.error());
        fs::path joined;
        for (const auto& p : *paths) joined /= p;
        return nlohmann::json(normalized(joined.string()));
    });
    add_blocking(router, "path", "normalize", [](const Call& call) -> Answer {
        auto path = ArgReader(call).required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        return nlohmann::json(normalized(*path));
    });
    add_blocking(router, "path", "resolve", [](const Call& call) -> Answer {
        auto paths = read_paths(call);
        if (!paths) return std::unexpected(paths.error());
        fs::path resolved = fs::current_path();
        // An absolute element replaces everything before it: "/a", "b", "/c" resolves to "/c", and
        // the working directory counts only while the elements are relative.
        for (const auto& p : *paths) resolved /= p;
        return nlohmann::json(normalized(resolved.string()));
    });
    add_blocking(router, "path", "is_absolute", [](const Call& call) -> Answer {
        auto path = ArgReader(call).required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        return nlohmann::json(fs::path(*path).is_absolute());
    });
    add_blocking(router, "path", "dirname", [](const Call& call) -> Answer {
        auto path = ArgReader(call).required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        auto parent = fs::path(normalized(*path)).parent_path();
        // "/a/b/" gives "/a" and "/" gives itself, but a single relative name such as "a" has no
        // parent and fails.
        if (parent.empty()) return std::unexpected("path " + *path + " has no parent");
        return nlohmann::json(parent.string());
    });
    add_blocking(router, "path", "basename", [](const Call& call) -> Answer {
        ArgReader args(call);
        auto path = args.required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        auto ext = args.optional<std::string>("ext");
        if (!ext) return std::unexpected(ext.error());
        std::string base = fs::path(normalized(*path)).filename().string();
        const std::string suffix = ext->value_or("");
        // The suffix goes only when something remains: "b.txt" with ".txt" gives "b", while a file
        // named just ".txt" keeps its name.
        if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) base.resize(base.size() - suffix.size());
        return nlohmann::json(base);
    });
    add_blocking(router, "path", "extname", [](const Call& call) -> Answer {
        auto path = ArgReader(call).required<std::string>("path");
        if (!path) return std::unexpected(path.error());
        // Only the last extension counts, so "a.tar.gz" gives "gz". A leading dot starts a name,
        // not an extension, so ".profile" fails, while "a." has the extension "." and answers an
        // empty string.
        auto ext = fs::path(normalized(*path)).extension().string();
        if (ext.empty()) return std::unexpected("path " + *path + " has no extension");
        return nlohmann::json(ext.substr(1));
    });
}

}  // namespace halvoren::framework::plugins

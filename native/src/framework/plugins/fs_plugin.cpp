#include "framework/plugins/fs_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/fs_errors.hpp"

#include <chrono>
#include <fstream>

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

Answer read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(fs_error("read", path.string(), std::error_code(errno, std::generic_category())));
    bridge::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bridge::Payload{std::move(data)};
}

Answer write_whole(const fs::path& path, const bridge::Bytes& data, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    if (!out) return std::unexpected(fs_error("write", path.string(), std::error_code(errno, std::generic_category())));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) return std::unexpected(fs_error("write", path.string(), std::error_code(errno, std::generic_category())));
    return nlohmann::json(nullptr);
}
}  // namespace

FsPlugin::FsPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope) {
    add_blocking(router, "fs", "exists", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        return nlohmann::json(fs::exists(path, ec));
    });
    add_blocking(router, "fs", "mkdir", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        if (option(call, "recursive")) fs::create_directories(path, ec);
        else if (!fs::create_directory(path, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
        if (ec) return std::unexpected(fs_error("create directory", path.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "read_dir", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        auto entries = nlohmann::json::array();
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code e;
            entries.push_back({{"name", it->path().filename().string()},
                               {"isFile", it->is_regular_file(e)},
                               {"isDirectory", it->is_directory(e)},
                               {"isSymlink", it->is_symlink(e)}});
        }
        if (ec) return std::unexpected(fs_error("read directory", path.string(), ec));
        return entries;
    });
    add_blocking(router, "fs", "stat", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return stat_of(path, true);
    });
    add_blocking(router, "fs", "remove", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        std::error_code ec;
        bool removed = option(call, "recursive") ? fs::remove_all(path, ec) > 0 : fs::remove(path, ec);
        if (!ec && !removed) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        if (ec) return std::unexpected(fs_error("remove", path.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "rename", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(from, scoped(scope, call, "oldPath"));
        HALVOREN_TRY(to, scoped(scope, call, "newPath"));
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) return std::unexpected(fs_error("rename", from.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "copy_file", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(from, scoped(scope, call, "fromPath"));
        HALVOREN_TRY(to, scoped(scope, call, "toPath"));
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return std::unexpected(fs_error("copy", from.string(), ec));
        return nlohmann::json(nullptr);
    });
    add_blocking(router, "fs", "read_file", [scope](const Call& call) -> Answer {
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return read_whole(path);
    });
    add_blocking(router, "fs", "write_file", [scope](const Call& call) -> Answer {
        auto* data = std::get_if<bridge::Bytes>(&call.body);
        if (!data) return std::unexpected(std::string("write_file takes the file's bytes as the body"));
        HALVOREN_TRY(path, scoped(scope, call, "path"));
        return write_whole(path, *data, option(call, "append"));
    });
}

}  // namespace halvoren::framework::plugins

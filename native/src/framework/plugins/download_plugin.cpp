#include "framework/plugins/download_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/http_download.hpp"

namespace halvoren::framework::plugins {

using bridge::ArgReader;

DownloadPlugin::DownloadPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope,
                               std::shared_ptr<const acl::FetchReach> reach) {
    add_blocking(router, "upload", "download", [scope, reach, cancels = cancels_](const Call& call) -> Answer {
        ArgReader args(call);
        HALVOREN_TRY(id, args.optional<std::uint64_t>("id"));
        HALVOREN_TRY(url, args.required<std::string>("url"));
        HALVOREN_TRY(path, args.required<std::string>("filePath"));
        HALVOREN_TRY(channel, args.required<bridge::Channel>("onProgress"));
        HALVOREN_TRY(header_values, args.optional<nlohmann::json>("headers"));
        HALVOREN_TRY(file, scope->check(path));
        if (!reach->admits(url)) return std::unexpected("url not allowed by the page's policy: " + url);
        DownloadRequest request{url, file, {}, [reach](const std::string& u) { return reach->admits(u); }};
        if (header_values && header_values->is_object())
            for (const auto& [name, value] : header_values->items())
                if (value.is_string()) request.headers[name] = value.get<std::string>();
        DownloadCancels::Flag cancelled;
        if (id) {
            cancelled = cancels->start(*id);
            request.cancelled = [cancelled] { return cancelled->load(); };
        }
        auto done = http_download(request, [&channel](std::uint64_t bytes, std::uint64_t total) {
            (void)channel.send(nlohmann::json{{"progress", bytes}, {"total", total}});
        });
        if (id) cancels->finish(*id, cancelled);
        if (!done) return std::unexpected(done.error());
        return nlohmann::json(nullptr);
    });
    // On the main thread: the blocking pool may be busy with the very downloads to stop.
    add_on_main(router, "upload", "cancel_download", [cancels = cancels_](const Call& call) -> Answer {
        ArgReader args(call);
        HALVOREN_TRY(id, args.required<std::uint64_t>("id"));
        cancels->cancel(id);
        return nlohmann::json(nullptr);
    });
}

}  // namespace halvoren::framework::plugins

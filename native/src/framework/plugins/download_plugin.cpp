/*
 * Runs the page's downloads and lets it stop them by id. A download call is posted to the
 * downloads pool, where its arguments, target path and address are checked before the transfer
 * starts, and the result goes back through the call's responder. The cancel command runs on the
 * main thread instead and reaches a running transfer only through the registry both handlers
 * share: it sets a flag there, which the transfer polls.
 */
#include "framework/plugins/download_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/http_download.hpp"
#include "framework/runtime.hpp"

#include <asio/post.hpp>

namespace halvoren::framework::plugins {

using bridge::ArgReader;

namespace {
using Clock = std::chrono::steady_clock;

// Each check returns before cancels.start, so a refused call leaves nothing registered.
Answer download(const Call& call, const acl::FsScope& scope, const std::shared_ptr<const acl::FetchReach>& reach,
                const DownloadLimits& limits, Clock::time_point arrived, DownloadCancels& cancels) {
    ArgReader args(call);
    auto id = args.optional<std::uint64_t>("id");
    if (!id) return std::unexpected(id.error());
    auto url = args.required<std::string>("url");
    if (!url) return std::unexpected(url.error());
    auto path = args.required<std::string>("filePath");
    if (!path) return std::unexpected(path.error());
    auto channel = args.required<bridge::Channel>("onProgress");
    if (!channel) return std::unexpected(channel.error());
    auto header_values = args.optional<nlohmann::json>("headers");
    if (!header_values) return std::unexpected(header_values.error());
    auto file = scope.check(*path);
    if (!file) return std::unexpected(file.error());
    if (!reach->admits(*url)) return std::unexpected("url not allowed by the page's policy: " + *url);

    // The time spent queued comes off the limit: with a deadline of one hour and a wait of ten
    // minutes, the transfer gets 50 minutes. A wait that used up the whole hour fails here, before
    // a transfer begins.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline - (Clock::now() - arrived));
    if (left.count() <= 0)
        return std::unexpected("download failed: no turn came within " +
                               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.deadline).count()) + " s");
    DownloadRequest request{*url, *file, {}, [reach](const std::string& u) { return reach->admits(u); }, left,
                            limits.slowest_bytes_per_second};
    // Headers that are not an object are ignored, and so is a value that is not text: {"X-Count":
    // 5} sends no such header.
    if (*header_values && (*header_values)->is_object())
        for (const auto& [name, value] : (*header_values)->items())
            if (value.is_string()) request.headers[name] = value.get<std::string>();
    DownloadCancels::Flag cancelled;
    // A download without an id is not registered and gets no cancel check.
    if (*id) {
        cancelled = cancels.start(**id);
        request.cancelled = [cancelled] { return cancelled->load(); };
    }
    auto done = http_download(request, [&channel](std::uint64_t bytes, std::uint64_t total) {
        (void)channel->send(nlohmann::json{{"progress", bytes}, {"total", total}});
    });
    // Done after failure as well as success. The flag goes along because two running downloads may
    // carry the same id, and the id alone would not tell them apart.
    if (*id) cancels.finish(**id, cancelled);
    if (!done) return std::unexpected(done.error());
    return nlohmann::json(nullptr);
}
}  // namespace

DownloadPlugin::DownloadPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope,
                               std::shared_ptr<const acl::FetchReach> reach, DownloadLimits limits) {
    // The handlers hold the registry by shared pointer, so a queued download can still use it
    // after the plugin is gone.
    router.add(command_name("upload", "download"), [scope, reach, limits, cancels = cancels_](Call call) {
        asio::post(Runtime::instance().downloads(),
                   [scope, reach, limits, cancels, arrived = Clock::now(), call = std::move(call)] {
                       call.responder.answer(download(call, *scope, reach, limits, arrived, *cancels));
                   });
    });
    // On the main thread: the download pool may be busy with the very downloads to stop.
    add_on_main(router, "upload", "cancel_download", [cancels = cancels_](const Call& call) -> Answer {
        ArgReader args(call);
        auto id = args.required<std::uint64_t>("id");
        if (!id) return std::unexpected(id.error());
        cancels->cancel(*id);
        return nlohmann::json(nullptr);
    });
}

}  // namespace halvoren::framework::plugins

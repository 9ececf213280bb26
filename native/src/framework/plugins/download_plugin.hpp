#pragma once
// upload|download {id?, url, filePath, onProgress: channel, headers?} -> null: an HTTP(S) download into
// a file inside the file-system scope, with progress on onProgress ({"progress": bytes so far,
// "total": announced length or 0}). A failure names the status: "download failed: HTTP status 404".
// upload|cancel_download {id} -> null stops the download of that id: it fails with "download cancelled".
// Only addresses the page's own policy lets it fetch are fetched, redirects included; the file is
// written under a temporary name beside the target and takes the target's name only when complete.
// Downloads run on a small pool of their own, so however many a page starts, file and database work
// keeps its threads; each has an overall deadline counted from its call, waiting for its turn included.
#include "framework/acl/fetch_reach.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"
#include "framework/plugins/download_cancels.hpp"

#include <chrono>
#include <memory>

namespace halvoren::framework::plugins {

struct DownloadLimits {
    std::chrono::milliseconds deadline = std::chrono::hours(1);
    long slowest_bytes_per_second = 1024;  // for a minute: the download has stalled
};

class DownloadPlugin : public Plugin {
public:
    DownloadPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope,
                   std::shared_ptr<const acl::FetchReach> reach, DownloadLimits limits = {});

private:
    std::shared_ptr<DownloadCancels> cancels_ = std::make_shared<DownloadCancels>();
};

}  // namespace halvoren::framework::plugins

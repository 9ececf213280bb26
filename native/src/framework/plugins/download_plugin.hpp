#pragma once
// upload|download: an HTTP(S) download into a file inside the file-system scope, with progress on
// the channel onProgress ({"progress": bytes so far, "total": announced length or 0}).
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <memory>

namespace halvoren::framework::plugins {

class DownloadPlugin : public Plugin {
public:
    DownloadPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope);
};

}  // namespace halvoren::framework::plugins

#pragma once
// File access for the download cache and the file store, inside the file-system scope: exists,
// mkdir, read_dir, stat, remove, rename, copy_file, read_file (raw answer), write_file (raw body).
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <memory>

namespace halvoren::framework::plugins {

class FsPlugin : public Plugin {
public:
    FsPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope);
};

}  // namespace halvoren::framework::plugins

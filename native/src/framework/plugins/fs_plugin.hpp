#pragma once
// File access for the download cache and the file store, inside the file-system scope. Arguments:
//   exists {path} -> bool            mkdir {path, options?: {recursive}} -> null
//   read_dir {path} -> [{name, isFile, isDirectory, isSymlink}]
//   stat {path} -> {size, isFile, isDirectory, isSymlink, mtime (ms)}
//   remove {path, options?: {recursive}}    rename {oldPath, newPath}    copy_file {fromPath, toPath}
//   read_file {path} -> raw bytes    write_file: raw body, beside it {path, options?: {append}}
// Failures read "failed to ACTION PATH: REASON (os error N)" or "forbidden path: PATH".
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

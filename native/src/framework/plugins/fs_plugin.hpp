#pragma once
// File access for the download cache and the file store, inside the file-system scope. Arguments:
//   exists {path} -> bool            mkdir {path, options?: {recursive}} -> null
//   read_dir {path} -> [{name, isFile, isDirectory, isSymlink}]
//   stat {path} -> {size, isFile, isDirectory, isSymlink, mtime (ms)}
//   remove {path, options?: {recursive}}    rename {oldPath, newPath}    copy_file {fromPath, toPath}
//   read_file {path, options?: {maxBytes}} -> raw bytes (regular files only, at most read_file_limit)
//   write_file: raw body, beside it {path, options?: {append}}
// Failures read "failed to ACTION PATH: REASON (os error N)" or "forbidden path: PATH". The roots of
// the scope are never removed or renamed. No command follows a symbolic link.
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <memory>

namespace halvoren::framework::plugins {

// The most one read_file answers.
constexpr std::size_t read_file_limit = 256u << 20;

class FsPlugin : public Plugin {
public:
    FsPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope);
};

}  // namespace halvoren::framework::plugins

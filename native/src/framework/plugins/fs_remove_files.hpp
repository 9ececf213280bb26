#pragma once
// Removes many files in one call, for the download cache's eviction, sweeps and clearing:
//   remove_files {paths: [string]} -> {removed, missing, failed: [{path, error}]}
// Each path must lie inside the file-system scope and name a regular file; a symbolic link, a
// directory or a path outside the scope is left alone and reported in `failed`. A file that is
// already gone counts as `missing`, not as a failure. One bad path never stops the others.
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <memory>

namespace halvoren::framework::plugins {

class FsRemoveFilesPlugin : public Plugin {
public:
    FsRemoveFilesPlugin(bridge::CommandRouter& router, std::shared_ptr<const acl::FsScope> scope);
};

}  // namespace halvoren::framework::plugins

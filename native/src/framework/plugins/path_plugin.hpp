#pragma once
// Path helpers for the page: the standard directories and plain path arithmetic. Nothing here
// touches the disk, so it needs no scope. Arguments:
//   resolve_directory {directory: AppLocalData|AppData|AppConfig|AppCache|Download|Home|Temp, path?}
//   join {paths}  resolve {paths}  normalize {path}  is_absolute {path}  dirname {path}
//   basename {path, ext?}  extname {path} (without the point)
#include "framework/acl/scope_directories.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

namespace halvoren::framework::plugins {

class PathPlugin : public Plugin {
public:
    PathPlugin(bridge::CommandRouter& router, acl::ScopeDirectories directories, std::string identifier);
};

}  // namespace halvoren::framework::plugins

#pragma once
// save {title?, defaultPath?, filters?: [{name, extensions}]} -> the chosen path or null: the
// system's save dialog. The chosen file joins the file-system scope so that the page can
// write it; cancelling answers null.
#include "framework/acl/fs_scope.hpp"
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace halvoren::framework::plugins {

class DialogPlugin : public Plugin {
public:
    using WindowLookup = std::function<GtkWindow*(const std::string& label)>;
    DialogPlugin(bridge::CommandRouter& router, std::shared_ptr<acl::FsScope> scope, WindowLookup lookup);
};

}  // namespace halvoren::framework::plugins

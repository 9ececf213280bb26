/*
 * Builds the objects that the commands share and hands them to the plugins. One router collects
 * the command sets, one event hub carries messages to the page, and the scopes and access check
 * come from the grants in the application context. The bridge is added first, then the plugins in
 * a fixed order, and last the dispatcher with the program's own bodies. Everything is passed on by
 * shared pointer, reference or callback, so nothing here needs to be kept by the caller.
 */
#include "shell/commands/register_plugins.hpp"

#include "framework/acl/access_control.hpp"
#include "framework/acl/fetch_reach.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/acl/url_scope.hpp"
#include "framework/bridge/bridge_plugin.hpp"
#include "framework/plugins/app_plugin.hpp"
#include "framework/plugins/asset_scheme_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/download_plugin.hpp"
#include "framework/plugins/event_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/fs_remove_files.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/path_plugin.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "framework/plugins/window_plugin.hpp"
#include "shell/commands/program_bodies.hpp"
#include "shell/commands/with_commands.hpp"
#include "shell/updater/updater_commands.hpp"

namespace halvoren::shell::commands {

namespace fw = framework;
namespace {
// Used only when the context leaves its asset scope empty.
constexpr const char* default_asset_scope = "$APPLOCALDATA/halvoren/downloads/*";
}

void register_plugins(fw::Application& app) {
    const fw::AppContext& context = app.context();
    // The bridge plugin receives the shared pointer itself, while the other plugins get a plain
    // reference and rely on the router staying alive.
    auto router = std::make_shared<fw::bridge::CommandRouter>();
    auto events = std::make_shared<fw::bridge::EventHub>();
    // File scope and asset scope are built over the same directories, so a placeholder means the
    // same place in both.
    auto directories = fw::acl::ScopeDirectories::for_application(context.package.identifier);
    // Unlike the other scopes this one is not const. The file, removal, dialog and download
    // plugins share it, so a change made through one holds for the others; separate copies would
    // drift apart.
    auto fs_scope = std::make_shared<fw::acl::FsScope>(context.grants.fs_scope, directories);
    auto url_scope = std::make_shared<const fw::acl::UrlScope>(context.grants.url_scope);
    auto asset_scope = std::make_shared<const fw::acl::FsScope>(
        std::vector<std::string>{context.asset_scope.empty() ? default_asset_scope : context.asset_scope}, directories);
    auto access = std::make_shared<const fw::acl::AccessControl>(context.grants, fw::Application::page_origin);
    // Windows are looked up by label at the time of use, so none has to exist yet while the
    // plugins are being registered.
    auto window = [&app](const std::string& label) { return app.window(label); };

    // The decision rests on the command name together with the calling window's label and origin,
    // so the same command can be granted to one caller and refused to another. The lambda's copy
    // of the pointer keeps the rules alive.
    router->set_access_check([access](const fw::bridge::Call& call) {
        return access->check(call.name, call.caller.window_label, call.caller.origin);
    });
    // Large call bodies wait in nameless files in the program's own cache directory, not in memory.
    app.add_plugin(std::make_unique<fw::bridge::BridgePlugin>(
        router, events,
        fw::bridge::BridgeOptions{.body_directory = std::filesystem::path(g_get_user_cache_dir()) /
                                                    context.package.identifier / "bodies"}));

    // The plugins of the web client, in start-up order.
    app.add_plugin(std::make_unique<fw::plugins::SqlPlugin>(*router, directories.app_config));
    app.add_plugin(std::make_unique<fw::plugins::FsPlugin>(*router, fs_scope));
    app.add_plugin(std::make_unique<fw::plugins::FsRemoveFilesPlugin>(*router, fs_scope));
    app.add_plugin(std::make_unique<fw::plugins::DialogPlugin>(*router, fs_scope, window));
    app.add_plugin(std::make_unique<fw::plugins::DownloadPlugin>(
        *router, fs_scope, std::make_shared<const fw::acl::FetchReach>(context.policy)));
    app.add_plugin(std::make_unique<fw::plugins::OpenerPlugin>(*router, url_scope));
    // The updater adds its commands through a function of its own; the call stands here to keep
    // its place in the order.
    updater::register_updater_commands(app, *router, events);
    // The plugin gets a callback for exiting, not the application itself, which must therefore
    // outlive it.
    app.add_plugin(std::make_unique<fw::plugins::ProcessPlugin>(*router, [&app](int code) { app.exit(code); }));

    // The framework's own command sets and the local-file scheme.
    app.add_plugin(std::make_unique<fw::plugins::PathPlugin>(*router, directories, context.package.identifier));
    app.add_plugin(std::make_unique<fw::plugins::EventPlugin>(*router, events));
    app.add_plugin(std::make_unique<fw::plugins::WindowPlugin>(*router, events, window, context.package.identifier));
    app.add_plugin(std::make_unique<fw::plugins::AppPlugin>(*router, context.package));
    // This one takes no router, as it serves a URL scheme and not commands. Its limit is the asset
    // scope, so widening the file scope does not widen what it serves.
    app.add_plugin(std::make_unique<fw::plugins::AssetSchemePlugin>(asset_scope, fw::Application::page_origin));

    // The bodies get the same hub as the plugins, so their events reach the page by the same path.
    router->set_dispatcher(with_commands(program_bodies(app, events)));
}

}  // namespace halvoren::shell::commands

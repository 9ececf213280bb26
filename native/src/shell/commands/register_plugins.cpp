#include "shell/commands/register_plugins.hpp"

#include "framework/acl/access_control.hpp"
#include "framework/acl/fs_scope.hpp"
#include "framework/acl/url_scope.hpp"
#include "framework/bridge/bridge_plugin.hpp"
#include "framework/plugins/app_plugin.hpp"
#include "framework/plugins/asset_scheme_plugin.hpp"
#include "framework/plugins/dialog_plugin.hpp"
#include "framework/plugins/download_plugin.hpp"
#include "framework/plugins/event_plugin.hpp"
#include "framework/plugins/fs_plugin.hpp"
#include "framework/plugins/opener_plugin.hpp"
#include "framework/plugins/path_plugin.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "framework/plugins/window_plugin.hpp"
#include "shell/commands/with_commands.hpp"
#include "shell/main_window.hpp"

#ifdef HALVOREN_HAS_CALL_LEG
#include "shell/commands/call_bodies.hpp"
#endif

// The updater module registers its commands (plugin:updater|check, download, download_and_install,
// install) through this one function when it is built in.
#if defined(HALVOREN_HAS_UPDATER) && __has_include("shell/updater/updater_commands.hpp")
#include "shell/updater/updater_commands.hpp"
#define HALVOREN_UPDATER_COMMANDS 1
#endif

#if defined(HALVOREN_HAS_NOTIFICATIONS) && __has_include("shell/notifications/notify_message.hpp")
#include "shell/notifications/notify_message.hpp"
#define HALVOREN_NOTIFY_BODY 1
#endif

#if defined(HALVOREN_HAS_UPDATER) && __has_include("shell/updater/install_rpm_update.hpp")
#include "shell/updater/install_rpm_update.hpp"
#define HALVOREN_RPM_UPDATE_BODY 1
#endif

namespace halvoren::shell::commands {

namespace fw = framework;
namespace {
constexpr const char* default_asset_scope = "$APPLOCALDATA/halvoren/downloads/*";

ProgramBodies program_bodies([[maybe_unused]] fw::Application& app,
                             [[maybe_unused]] std::shared_ptr<fw::bridge::EventHub> events) {
    ProgramBodies bodies = available_bodies();
#ifdef HALVOREN_HAS_CALL_LEG
    add_call_bodies(bodies, make_call_leg_state(), events);
#endif
#ifdef HALVOREN_NOTIFY_BODY
    // A click on the notification shows the window, then tells the page which message it was.
    bodies.notify_message = [&app, events](NotifyRequest request) -> asio::awaitable<std::expected<void, Failure>> {
        notifications::NotifyArgs args{request.title, request.body, request.target, request.silent, request.timeout_ms};
        auto on_clicked = [&app, events](const nlohmann::json& target, const std::string& activation_token) {
            shell::show_main_window_with_token(app, activation_token);
            events->emit("notification-clicked", target);
        };
        auto shown = co_await notifications::notify_message(args, on_clicked);
        co_return shown;
    };
#endif
#ifdef HALVOREN_RPM_UPDATE_BODY
    bodies.install_rpm_update = [](Channel on_progress) -> asio::awaitable<std::expected<bool, Failure>> {
        auto settings = ::halvoren::updater::updater_settings_from_build();
        ::halvoren::updater::OnProgress progress = [on_progress](double fraction) { (void)on_progress.send(fraction); };
        auto installed = co_await ::halvoren::updater::install_rpm_update(settings, progress);
        co_return installed;
    };
#endif
    return bodies;
}
}

void register_plugins(fw::Application& app) {
    const fw::AppContext& context = app.context();
    auto router = std::make_shared<fw::bridge::CommandRouter>();
    auto events = std::make_shared<fw::bridge::EventHub>();
    auto directories = fw::acl::ScopeDirectories::for_application(context.package.identifier);
    auto fs_scope = std::make_shared<fw::acl::FsScope>(context.grants.fs_scope, directories);
    auto url_scope = std::make_shared<const fw::acl::UrlScope>(context.grants.url_scope);
    auto asset_scope = std::make_shared<const fw::acl::FsScope>(
        std::vector<std::string>{context.asset_scope.empty() ? default_asset_scope : context.asset_scope}, directories);
    auto access = std::make_shared<const fw::acl::AccessControl>(context.grants, fw::Application::page_origin);
    auto window = [&app](const std::string& label) { return app.window(label); };

    router->set_access_check([access](const fw::bridge::Call& call) {
        return access->check(call.name, call.caller.window_label, call.caller.origin);
    });
    app.add_plugin(std::make_unique<fw::bridge::BridgePlugin>(router, events));

    // The plugins of the web client, in start-up order.
    app.add_plugin(std::make_unique<fw::plugins::SqlPlugin>(*router, directories.app_config));
    app.add_plugin(std::make_unique<fw::plugins::FsPlugin>(*router, fs_scope));
    app.add_plugin(std::make_unique<fw::plugins::DialogPlugin>(*router, fs_scope, window));
    app.add_plugin(std::make_unique<fw::plugins::DownloadPlugin>(*router, fs_scope));
    app.add_plugin(std::make_unique<fw::plugins::OpenerPlugin>(*router, url_scope));
#ifdef HALVOREN_UPDATER_COMMANDS
    updater::register_updater_commands(app, *router, events);
#endif
    app.add_plugin(std::make_unique<fw::plugins::ProcessPlugin>(*router, [&app](int code) { app.exit(code); }));

    // The framework's own command sets and the local-file scheme.
    app.add_plugin(std::make_unique<fw::plugins::PathPlugin>(*router, directories, context.package.identifier));
    app.add_plugin(std::make_unique<fw::plugins::EventPlugin>(*router, events));
    app.add_plugin(std::make_unique<fw::plugins::WindowPlugin>(*router, events, window, context.package.identifier));
    app.add_plugin(std::make_unique<fw::plugins::AppPlugin>(*router, context.package));
    app.add_plugin(std::make_unique<fw::plugins::AssetSchemePlugin>(asset_scope, fw::Application::page_origin));

    router->set_dispatcher(with_commands(program_bodies(app, events)));
}

}  // namespace halvoren::shell::commands

/*
 * Builds the coroutine body that installs an RPM update: it takes the build's updater settings,
 * forwards each progress fraction to the caller's channel, ignoring send results, and returns the
 * installer's outcome unchanged.
 */
#include "shell/commands/update_body.hpp"

#include "shell/updater/install_rpm_update.hpp"

namespace halvoren::shell::commands {

decltype(ProgramBodies::install_rpm_update) install_rpm_update_body() {
    return [](Channel on_progress) -> asio::awaitable<std::expected<bool, Failure>> {
        auto settings = updater::updater_settings_from_build();
        updater::OnProgress progress = [on_progress](double fraction) { (void)on_progress.send(fraction); };
        auto installed = co_await updater::install_rpm_update(settings, progress);
        co_return installed;
    };
}

}  // namespace halvoren::shell::commands

/*
 * Returns a coroutine that shows a notification from the request's fields and passes the outcome
 * back unchanged, together with a click callback that works later, independently of the coroutine.
 */
#include "shell/commands/notify_body.hpp"

#include "framework/application.hpp"
#include "shell/notifications/notify_message.hpp"

namespace halvoren::shell::commands {

decltype(ProgramBodies::notify_message) notify_message_body(framework::Application& app,
                                                            std::shared_ptr<framework::bridge::EventHub> events) {
    return [&app, events](NotifyRequest request) -> asio::awaitable<std::expected<void, Failure>> {
        notifications::NotifyArgs args{request.title, request.body, request.target, request.silent, request.timeout_ms};
        // The hub is held by shared pointer, but the application only by reference, so it must
        // outlive any notification that can still be clicked.
        auto on_clicked = [&app, events](const nlohmann::json& target, const std::string& activation_token) {
            // The window is presented before the page hears of the click. The activation token
            // lets the desktop accept the focus change as the user's own.
            app.present_window("main", activation_token);
            events->emit("notification-clicked", target);
        };
        auto shown = co_await notifications::notify_message(args, on_clicked);
        co_return shown;
    };
}

}  // namespace halvoren::shell::commands

#include "shell/notifications/notify_message.hpp"

#include "framework/runtime.hpp"
#include "shell/notifications/notification_service.hpp"

#include <pthread.h>

#include <iostream>
#include <thread>

namespace halvoren::notifications {

namespace {
// One per shown notification: handles its first answer, then ends.
void wait_for_answer(ShownNotification shown, nlohmann::json target, OnClicked on_clicked) {
    const NotificationAnswer answer = shown.waiter->wait_for(shown.id);
    shown.waiter.reset();
    switch (answer.kind) {
    case NotificationAnswer::Kind::action_invoked:
        if (on_clicked) on_clicked(target, answer.activation_token);
        break;
    case NotificationAnswer::Kind::closed:
        break;
    case NotificationAnswer::Kind::failed:
        std::cerr << "halvoren: notification response failed: " << answer.detail << '\n';
        break;
    }
}
}  // namespace

asio::awaitable<std::expected<void, std::string>> notify_message(const NotifyArgs& args, OnClicked on_clicked) {
    // Copied before the first suspension: the caller's arguments need not outlive it.
    NotifyArgs notification = args;
    auto send = [&notification] { return show_notification_on_session_bus(notification); };
    auto shown = co_await framework::Runtime::instance().run_blocking(send);
    if (!shown) co_return std::unexpected(std::move(shown.error()));

    try {
        std::thread waiting(wait_for_answer, std::move(*shown), std::move(notification.target), std::move(on_clicked));
        // Named here rather than in the thread, so the name is there as soon as we answer.
        pthread_setname_np(waiting.native_handle(), "notify-answer");
        waiting.detach();
    } catch (const std::system_error& e) {
        co_return std::unexpected(std::string(e.what()));
    }
    co_return std::expected<void, std::string>{};
}

}  // namespace halvoren::notifications

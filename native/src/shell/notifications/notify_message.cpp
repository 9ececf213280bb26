#include "shell/notifications/notify_message.hpp"

#include "framework/runtime.hpp"
#include "shell/notifications/notification_service.hpp"

#include <pthread.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace halvoren::notifications {

namespace {
// Waiting threads beyond this many end, oldest first: their notifications count as replaced.
constexpr std::size_t most_waiting = 64;
// A notification with its own timeout is waited for this much longer, then counts as expired.
constexpr std::chrono::milliseconds expiry_grace{5'000};

class WaitingAnswers {
public:
    void add(const std::shared_ptr<ResponseWaiter>& waiter) {
        std::lock_guard lock(mutex_);
        std::erase_if(waiting_, [](const auto& w) { return w.expired(); });
        waiting_.push_back(waiter);
        while (waiting_.size() > most_waiting) {
            if (auto oldest = waiting_.front().lock()) oldest->abandon();
            waiting_.pop_front();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::weak_ptr<ResponseWaiter>> waiting_;
};

WaitingAnswers& waiting_answers() {
    static WaitingAnswers answers;
    return answers;
}

// One per shown notification: handles its first answer, then ends.
void wait_for_answer(ShownNotification shown, nlohmann::json target, OnClicked on_clicked,
                     std::optional<std::chrono::milliseconds> limit) {
    const NotificationAnswer answer = shown.waiter->wait_for(shown.id, limit);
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

    std::optional<std::chrono::milliseconds> limit;
    if (notification.timeout_ms) limit = std::chrono::milliseconds(*notification.timeout_ms) + expiry_grace;
    waiting_answers().add(shown->waiter);
    try {
        std::thread waiting(wait_for_answer, std::move(*shown), std::move(notification.target), std::move(on_clicked),
                            limit);
        // Named here rather than in the thread, so the name is there as soon as we answer.
        pthread_setname_np(waiting.native_handle(), "notify-answer");
        waiting.detach();
    } catch (const std::system_error& e) {
        co_return std::unexpected(std::string(e.what()));
    }
    co_return std::expected<void, std::string>{};
}

}  // namespace halvoren::notifications

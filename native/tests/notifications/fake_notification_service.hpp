#pragma once
// A notification service on the test's session bus that records what it is sent
// and answers the way a desktop's service would, on its own connection and thread.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvoren::notifications::testing {

struct NotifyCall {
    std::string app_name;
    uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::map<std::string, std::string> hints;  // values printed in GVariant text form
    int32_t expire_timeout = 0;
    uint32_t id = 0;  // the identifier the fake answered with
};

class FakeNotificationService {
public:
    // Announces these capabilities; the default is what desktop services commonly announce.
    explicit FakeNotificationService(std::vector<std::string> capabilities = {"actions", "body", "body-markup", "sound"});
    ~FakeNotificationService();

    // Waits until the fake has answered at least count Notify calls.
    std::vector<NotifyCall> wait_for_notify_calls(std::size_t count,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
    std::vector<uint32_t> close_calls();

    // The next Notify fails with this D-Bus error.
    void refuse_next(std::string error_name, std::string message);

    // Signals as the service sends them when the user clicks or the notification goes.
    void invoke_action(uint32_t id, const std::string& key);
    // As a service of protocol version 1.2 does: the activation token first, then the action.
    void invoke_action(uint32_t id, const std::string& key, const std::string& activation_token);
    void close(uint32_t id, uint32_t reason);

private:
    void run(std::promise<void>& ready);
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    void emit(const char* signal, GVariant* parameters);

    std::vector<std::string> capabilities_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NotifyCall> notify_calls_;
    std::vector<uint32_t> close_calls_;
    std::optional<std::pair<std::string, std::string>> refusal_;
};

// Threads of this process that wait for a notification's answer right now.
std::size_t waiting_thread_count();

}  // namespace halvoren::notifications::testing

// The fake notification service as a process of its own, for the end-to-end tests: it owns the
// service name on the session bus, prints one JSON line per Notify call, and on a line
// "click ID TOKEN" on its input sends the activation token and the click.
#include "fake_notification_service.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <iostream>
#include <sstream>
#include <thread>

using halvoren::notifications::testing::FakeNotificationService;
using namespace std::chrono_literals;

int main() {
    FakeNotificationService service;
    std::cout << "ready" << std::endl;
    std::atomic<bool> done{false};
    std::thread printer([&] {
        std::size_t printed = 0;
        while (!done) {
            const auto calls = service.wait_for_notify_calls(printed + 1, 100ms);
            for (; printed < calls.size(); ++printed) {
                const auto& call = calls[printed];
                nlohmann::json line{{"id", call.id},           {"summary", call.summary}, {"body", call.body},
                                    {"hints", call.hints},     {"actions", call.actions}, {"expire_timeout", call.expire_timeout},
                                    {"app_name", call.app_name}};
                std::cout << line.dump() << std::endl;
            }
        }
    });
    std::string text;
    while (std::getline(std::cin, text)) {
        std::istringstream words(text);
        std::string command, token;
        uint32_t id = 0;
        if (words >> command >> id && command == "click") {
            words >> token;
            service.invoke_action(id, "default", token);
        }
    }
    done = true;
    printer.join();
    return 0;
}

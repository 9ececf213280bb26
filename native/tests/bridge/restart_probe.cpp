// Run by process_restart_test from a copy of itself: once told to, it prints where the program is
// installed and restarts through the process command, as the page does after an update.
#include "call_harness.hpp"
#include "framework/plugins/process_plugin.hpp"
#include "framework/running_executable.hpp"

#include <cstdlib>
#include <iostream>

int main() {
    using namespace halvoren;
    test::CommandRouter router;
    router.set_access_check([](const test::Call&) { return std::expected<void, std::string>{}; });
    framework::plugins::ProcessPlugin process(router, [](int code) { std::exit(code); });

    std::string line;
    std::getline(std::cin, line);
    auto exe = framework::running_executable();
    std::cout << (exe ? exe->string() : "error: " + exe.error()) << std::endl;
    auto answer = test::call(router, "plugin:process|restart");
    std::cout << "restart failed: " << test::failure(answer) << std::endl;
    return 1;
}

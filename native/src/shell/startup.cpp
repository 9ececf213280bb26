/*
 * Builds the application context on a thread with its own stack size, then creates the
 * application, connects its handlers and enters the event loop. When the context fails, the
 * process code is 101 and no Application is constructed.
 */
#include "shell/startup.hpp"

#include "framework/application.hpp"
#include "shell/commands/register_plugins.hpp"
#include "shell/context_thread.hpp"
#include "shell/main_window.hpp"
#include "shell/setup.hpp"
#include "shell/test_service_address.hpp"

#include <iostream>

namespace halvoren::shell {

namespace {
// This is 8388608 bytes; the thread error message in run spells the size out as text, so change
// both together.
constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
constexpr int start_failure_code = 101;
}  // namespace

int run(int argc, char** argv, const ContextBuilder& build_context) {
    std::string error;
    auto context = run_on_thread<framework::AppContext>(context_stack_bytes, build_context, error);
    if (!context) {
        if (context.error() == ThreadFailure::NotStarted)
            std::cerr << "unable to create thread with 8MiB stack" << std::endl;
        else
            std::cerr << "halvoren: generated application context failed during its creation: " << error << std::endl;
        return start_failure_code;
    }

    framework::Application app(std::move(*context));
    commands::register_plugins(app);
#ifdef HALVOREN_TEST_BUILD
    use_service_url_from_environment(app);
#endif
    app.on_setup(setup);
    app.on_window_event(hide_on_close);
    app.on_second_instance(show_main_window);
    return app.run(argc, argv);
}

}  // namespace halvoren::shell

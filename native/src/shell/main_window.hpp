#pragma once
#include "framework/application.hpp"

#include <string>

namespace halvoren::shell {

inline constexpr const char* main_window_label = "main";

// Shows, unminimizes and focuses window "main"; nothing when it is missing. Any thread.
void show_main_window(framework::Application& app);

// Window "main" never leaves the embedded page: a link the user followed elsewhere opens in the
// desktop's handler, any other top-level navigation or new window is refused. Main thread.
void keep_on_embedded_page(framework::Application& app);

// Close requests hide the window: the program lives on in the tray. Main thread.
void hide_on_close(framework::Application& app, GtkWindow* window, framework::WindowEvent event);

}  // namespace halvoren::shell

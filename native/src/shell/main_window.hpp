#pragma once
#include "framework/application.hpp"
#include "framework/runtime.hpp"

#include <string>

namespace halvoren::shell {

inline constexpr const char* main_window_label = "main";

// Shows, unminimizes and focuses window "main"; nothing when it is missing. Any thread.
void show_main_window(framework::Application& app);

// Window "main" never leaves the embedded page: a link the user followed elsewhere opens in the
// desktop's handler, any other top-level navigation or new window is refused. Main thread.
void keep_on_embedded_page(framework::Application& app);

// The same for a user's act elsewhere on the desktop (a notification click): the activation token
// the desktop handed over lets the window take the focus. Any thread. Inline, so the command
// bodies can call it without linking the shell.
inline void show_main_window_with_token(framework::Application& app, const std::string& activation_token) {
    if (!activation_token.empty()) {
        // Queued before the presenting steps: a hidden window keeps the token for its mapping, a
        // shown one is activated with it at once.
        framework::post_to_main([&app, activation_token] {
            if (GtkWindow* window = app.window(main_window_label))
                gtk_window_set_startup_id(window, activation_token.c_str());
        });
    }
    app.present_window(main_window_label);
}

// Close requests hide the window: the program lives on in the tray. Main thread.
void hide_on_close(framework::Application& app, GtkWindow* window, framework::WindowEvent event);

}  // namespace halvoren::shell

#include "shell/main_window.hpp"

namespace halvoren::shell {

void show_main_window(framework::Application& app) { app.present_window(main_window_label); }

void hide_on_close(framework::Application&, GtkWindow* window, framework::WindowEvent event) {
    if (event == framework::WindowEvent::CloseRequested) gtk_widget_hide(GTK_WIDGET(window));
}

}  // namespace halvoren::shell

#pragma once
// The desktop application: one GtkApplication (which also gives single-instance hand-off
// over the session bus), the windows of the configuration, and the plugins.
#include "framework/app_context.hpp"
#include "framework/plugin.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace halvoren::framework {

enum class WindowEvent { CloseRequested };

class Application {
public:
    using SetupStep = std::function<std::expected<void, std::string>(Application&)>;
    using WindowEventHandler = std::function<void(Application&, GtkWindow*, WindowEvent)>;
    using SecondInstanceHandler = std::function<void(Application&)>;

    explicit Application(AppContext context);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void add_plugin(std::unique_ptr<Plugin> plugin);
    void on_setup(SetupStep step);
    void on_window_event(WindowEventHandler handler);
    void on_second_instance(SecondInstanceHandler handler);

    // Runs the event loop on the calling (main) thread; answers the process exit code.
    int run(int argc, char** argv);

    // A named action of the application, also reachable over the session bus. Main thread.
    void add_action(const std::string& name, std::function<void()> activate);

    // Asks the event loop to end with this exit code. Any thread.
    void exit(int code);

    const AppContext& context() const { return context_; }

    // Main thread only. Null when there is no such window.
    GtkWindow* window(const std::string& label) const;
    WebKitWebView* web_view(const std::string& label) const;
    WebKitWebContext* web_context() const { return web_context_; }

    // Shows, unminimizes and focuses a window. Any thread; the requests run on the main thread.
    // An activation token that the desktop handed over with a user's act elsewhere (a notification
    // click) lets the window take the focus where focus stealing is prevented.
    void present_window(const std::string& label, const std::string& activation_token = {});

    // The page origin every window loads from, e.g. "halvoren://localhost".
    static constexpr const char* page_scheme = "halvoren";
    static constexpr const char* page_origin = "halvoren://localhost";

private:
    struct WindowEntry {
        std::string label;
        GtkWindow* window = nullptr;
        WebKitWebView* view = nullptr;
    };

    static void on_startup(GApplication*, gpointer self);
    static void on_activate(GApplication*, gpointer self);
    static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

    void create_web_context();
    void create_windows();

    AppContext context_;
    GtkApplication* gtk_app_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<WindowEntry> windows_;
    SetupStep setup_;
    WindowEventHandler window_event_;
    SecondInstanceHandler second_instance_;
    bool started_ = false;
    int exit_code_ = 0;
    std::string setup_error_;
};

}  // namespace halvoren::framework

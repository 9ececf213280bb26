/*
 * Ties the life of a GtkApplication to the configured windows, their web views and the plugins.
 * The first command line to arrive builds the web context, then the windows, then runs the setup
 * step; later ones only reach the second-instance handler. Handlers, plugins and the setup step
 * must therefore be registered before run. The window list belongs to the main thread, so work
 * that may start on other threads is posted there and looks its window up by label when it runs.
 */
#include "framework/application.hpp"

#include "framework/gobject_ptr.hpp"
#include "framework/page_scheme.hpp"
#include "framework/runtime.hpp"
#include "framework/window_factory.hpp"

#include <iostream>

namespace halvoren::framework {

Application::Application(AppContext context) : context_(std::move(context)) {
    // The identifier makes the instance unique on the session bus, and the flag sends every
    // launch, the first included, through on_command_line in the primary process.
    gtk_app_ = gtk_application_new(context_.package.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(gtk_app_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(gtk_app_, "command-line", G_CALLBACK(on_command_line), this);
}

Application::~Application() {
    // Windows go first, while the plugins and the web context they were built with still exist.
    // Destroying a widget directly emits no "delete-event", so the close handler is not asked.
    for (auto& w : windows_)
        if (w.window) gtk_widget_destroy(GTK_WIDGET(w.window));
    windows_.clear();
    plugins_.clear();
    if (web_context_) g_object_unref(web_context_);
    g_object_unref(gtk_app_);
}

void Application::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
void Application::on_setup(SetupStep step) { setup_ = std::move(step); }
void Application::on_window_event(WindowEventHandler handler) { window_event_ = std::move(handler); }
void Application::on_second_instance(SecondInstanceHandler handler) { second_instance_ = std::move(handler); }

int Application::run(int argc, char** argv) {
    int status = g_application_run(G_APPLICATION(gtk_app_), argc, argv);
    // A failed setup outranks any exit code. Otherwise started_ tells the two kinds of process
    // apart: a second launch is served by the primary, so its own flag stays false and it returns
    // GLib's status.
    if (!setup_error_.empty()) {
        std::cerr << "Failed to setup app: " << setup_error_ << std::endl;
        return 101;
    }
    return started_ ? exit_code_ : status;
}

void Application::add_action(const std::string& name, std::function<void()> activate) {
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // The signal connection owns this heap copy; its destroy notify deletes it when the handler is
    // disconnected or the action is finalized.
    auto* fn = new std::function<void()>(std::move(activate));
    g_signal_connect_data(action, "activate",
                          G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }),
                          fn, [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
                          GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(gtk_app_), G_ACTION(action));
    // The action map holds its own reference, so the one from creation is dropped.
    g_object_unref(action);
}

void Application::exit(int code) {
    // The code is stored on the main thread, just before quitting, so run reads it on the thread
    // that wrote it.
    post_to_main([this, code] {
        exit_code_ = code;
        g_application_quit(G_APPLICATION(gtk_app_));
    });
}

GtkWindow* Application::window(const std::string& label) const {
    for (const auto& w : windows_)
        if (w.label == label) return w.window;
    return nullptr;
}

WebKitWebView* Application::web_view(const std::string& label) const {
    for (const auto& w : windows_)
        if (w.label == label) return w.view;
    return nullptr;
}

void Application::present_window(const std::string& label, const std::string& activation_token) {
    // Queued before the presenting steps: a hidden window keeps the token for its mapping, a shown
    // one is activated with it at once.
    if (!activation_token.empty()) {
        post_to_main([this, label, activation_token] {
            if (auto* w = window(label)) gtk_window_set_startup_id(w, activation_token.c_str());
        });
    }
    // Three separate requests, so concurrent callers interleave whole steps only.
    post_to_main([this, label] {
        if (auto* w = window(label)) gtk_widget_show(GTK_WIDGET(w));
    });
    post_to_main([this, label] {
        if (auto* w = window(label)) gtk_window_deiconify(w);
    });
    post_to_main([this, label] {
        if (auto* w = window(label)) gtk_window_present(w);
    });
}

void Application::on_startup(GApplication*, gpointer self) {
    // A tray resident lives on while its window is hidden.
    g_application_hold(G_APPLICATION(static_cast<Application*>(self)->gtk_app_));
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
    auto* self = static_cast<Application*>(data);
    // A later launch: its arguments and working directory are dropped.
    if (g_application_command_line_get_is_remote(command_line) || self->started_) {
        if (self->second_instance_) self->second_instance_(*self);
        return 0;
    }
    self->started_ = true;
    self->create_web_context();
    self->create_windows();
    // Setup runs once the windows exist, so the step can find them by label. On failure the text
    // is kept for run to print after the loop ends.
    if (self->setup_) {
        if (auto done = self->setup_(*self); !done) {
            self->setup_error_ = done.error();
            g_application_quit(G_APPLICATION(self->gtk_app_));
        }
    }
    return 0;
}

void Application::create_web_context() {
    const auto& id = context_.package.identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), "webview", nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), "webview", nullptr));
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
    web_context_ = webkit_web_context_new_with_website_data_manager(data.get());
    // The scheme is registered before any window loads a page from it, and plugins see the context
    // before the first view is created.
    register_page_scheme(web_context_, page_scheme, *context_.assets, context_.policy);
    enable_automation(*this);
    for (auto& plugin : plugins_) plugin->on_web_context(*this, web_context_);
}

void Application::create_windows() {
    for (const auto& config : context_.windows) {
        auto created = create_window(*this, config);
        // The entry is stored before the plugin hooks so that they can look the window up by
        // label. Loading waits until every hook has run, so what a plugin attaches to the view is
        // there when the page starts.
        windows_.push_back({config.label, created.window, created.view});
        g_signal_connect(created.window, "delete-event", G_CALLBACK(on_delete), this);
        gtk_application_add_window(gtk_app_, created.window);
        for (auto& plugin : plugins_) plugin->on_web_view(*this, created.view, config.label);
        load_page(created.view, config);
        gtk_widget_show_all(GTK_WIDGET(created.window));
    }
}

gboolean Application::on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<Application*>(data);
    if (!self->window_event_) return FALSE;
    // With a handler set, returning TRUE stops GTK from destroying the window, and the handler
    // decides what closing means. Without one, FALSE lets the default destruction go ahead.
    self->window_event_(*self, GTK_WINDOW(widget), WindowEvent::CloseRequested);
    return TRUE;
}

}  // namespace halvoren::framework

/*
 * Asks a real WebKit view for microphone, camera, notifications and screen capture, and compares
 * the page's answers with and without the handler that grant_microphone installs. PermissionPage
 * turns WebKit's asynchronous calls into blocking ones by running a GLib main loop until a
 * callback quits it. The same loop serves first the page load and then each script call, so calls
 * must not overlap.
 */
#include "shell/media_permissions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Loads a secure page into a fresh view and answers what an async script function returns.
class PermissionPage {
public:
    explicit PermissionPage(bool grant) {
        // Capture waits for a visible page, so the view sits in a shown window.
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        // Mock devices let capture succeed on a machine without a microphone or camera.
        webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view_), TRUE);
        if (grant) halvoren::shell::grant_microphone(view_);
        // Connected before the load starts, so the finish cannot be missed and leave the loop
        // running. The lambda captures nothing and gets the loop as user data, as a C callback
        // must.
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer loop) {
                             if (e == WEBKIT_LOAD_FINISHED) g_main_loop_quit(static_cast<GMainLoop*>(loop));
                         }),
                         loop_);
        // The markup is passed in directly; the https base address gives the page a secure origin,
        // without which mediaDevices is not available.
        webkit_web_view_load_html(view_, "<html><body>permissions</body></html>", "https://permissions.test/");
        g_main_loop_run(loop_);
    }
    ~PermissionPage() {
        gtk_widget_destroy(window_);
        g_main_loop_unref(loop_);
    }

    // Runs body as the body of an async function, so it may use await and return. Gives back the
    // value as text, "error: " with the message if the script threw, or "timeout" after ten
    // seconds.
    std::string call(const char* body) {
        result_.clear();
        webkit_web_view_call_async_javascript_function(
            view_, body, -1, nullptr, nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* res, gpointer self) {
                auto* page = static_cast<PermissionPage*>(self);
                GError* error = nullptr;
                // Yields either a value or an error, never both, so each branch frees just what it
                // was given.
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
                if (value) {
                    char* s = jsc_value_to_string(value);
                    page->result_ = s;
                    g_free(s);
                    g_object_unref(value);
                } else {
                    page->result_ = std::string("error: ") + error->message;
                    g_error_free(error);
                }
                g_main_loop_quit(page->loop_);
            },
            this);
        guint guard = g_timeout_add_seconds(10, +[](gpointer self) -> gboolean {
            auto* page = static_cast<PermissionPage*>(self);
            page->result_ = "timeout";
            g_main_loop_quit(page->loop_);
            return G_SOURCE_REMOVE;
        }, this);
        g_main_loop_run(loop_);
        // After a timeout the source has already removed itself by returning G_SOURCE_REMOVE, and
        // removing it again would draw a GLib warning.
        if (result_ != "timeout") g_source_remove(guard);
        return result_;
    }

private:
    // Set up by its initializer before the constructor body runs, which already needs it for the
    // load.
    GMainLoop* loop_ = g_main_loop_new(nullptr, FALSE);
    GtkWidget* window_;
    WebKitWebView* view_;
    std::string result_;
};

// Reports the number of audio tracks on success, as in "granted:1", and the exception's name on
// refusal.
constexpr const char* microphone =
    "try { const s = await navigator.mediaDevices.getUserMedia({audio: true}); return 'granted:' + "
    "s.getAudioTracks().length } catch (e) { return 'refused:' + e.name }";
constexpr const char* camera =
    "try { const s = await navigator.mediaDevices.getUserMedia({video: true}); return 'granted:' + "
    "s.getVideoTracks().length } catch (e) { return 'refused:' + e.name }";
// No catch is needed for a refusal: the promise resolves to the permission state as a string.
constexpr const char* notifications = "return await Notification.requestPermission()";
constexpr const char* screen =
    "try { await navigator.mediaDevices.getDisplayMedia({video: true}); return 'granted' } catch (e) { return "
    "'refused:' + e.name }";

TEST(MediaPermissions, MicrophoneAndCameraAreGrantedOthersKeepTheDefault) {
    gtk_init(nullptr, nullptr);
    struct Case {
        bool handler;
        const char* script;
        std::string expected;
    } cases[] = {
        {true, microphone, "granted:1"},
        {true, camera, "granted:1"},
        {false, microphone, "refused"},
        {true, notifications, "denied"},
        {true, screen, "refused"},
    };
    for (const auto& c : cases) {
        // A new view for each case, so neither the handler nor an earlier decision carries over.
        PermissionPage page(c.handler);
        std::string answer = page.call(c.script);
        // A refusal's error name is WebKit's business; that it is refused is ours.
        if (c.expected == "refused") answer = answer.substr(0, answer.find(':'));
        EXPECT_EQ(answer, c.expected) << c.script << " handler=" << c.handler;
    }
}

}  // namespace

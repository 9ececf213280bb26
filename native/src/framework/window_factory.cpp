/*
 * Creates a top-level window with a WebKit view inside it and, as separate steps, loads a page and
 * opens the view to automation. The configured background is applied to both the window and the
 * view, so the same colour shows before the page paints. One compile-time constant decides both
 * whether the view is built for automation and whether the context allows it, so the two always
 * agree.
 */
#include "framework/window_factory.hpp"

#include "framework/application.hpp"
#include "framework/gl_compositing.hpp"

#include <string>

namespace halvoren::framework {

namespace {

// Text that GTK cannot parse as a colour gives opaque black.
GdkRGBA parse_colour(const std::string& hex) {
    GdkRGBA colour{0, 0, 0, 1};
    if (!gdk_rgba_parse(&colour, hex.c_str())) colour = {0, 0, 0, 1};
    return colour;
}

void paint_background(GtkWindow* window, const std::string& colour) {
    GtkCssProvider* css = gtk_css_provider_new();
    std::string rule = "window { background-color: " + colour + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    // The provider is attached to this window's own style context, so other windows keep their
    // background.
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

void set_icon(GtkWindow* window, std::span<const std::uint8_t> rgba) {
    // Only a 32 by 32 picture with four bytes per pixel is accepted, 4096 bytes in all. Any other
    // size, empty included, leaves the window without an icon of its own.
    if (rgba.size() != 32 * 32 * 4) return;
    // The pixels are borrowed, not copied, so the buffer must stay valid for as long as the window
    // holds the icon.
    GBytes* bytes = g_bytes_new_static(rgba.data(), rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
}

#ifdef HALVOREN_TEST_BUILD
constexpr bool automation = true;
#else
constexpr bool automation = false;
#endif

}  // namespace

CreatedWindow create_window(Application& app, const WindowConfig& config) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    paint_background(window, config.background);
    set_icon(window, app.context().window_icon_rgba);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Sound may start without a click in the page: a ringtone is started by a message from the service.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    // These properties can be set only at construction, which is why the view is made with
    // g_object_new and not adjusted afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                              "user-content-manager", content, "website-policies", policies,
                                              "is-controlled-by-automation", automation, nullptr));
    // The view holds its own references by now, so the local ones can go.
    g_object_unref(policies);
    g_object_unref(content);
    if (!composite_with_gl(probe_graphics()))
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GdkRGBA background = parse_colour(config.background);
    webkit_web_view_set_background_color(view, &background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    return {window, view};
}

void load_page(WebKitWebView* view, const WindowConfig& config) {
    std::string uri = std::string(Application::page_origin) + "/";
    // The start page is addressed by the bare origin: "index.html" loads origin plus "/", while
    // "about.html" loads origin plus "/about.html".
    if (config.page != "index.html") uri += config.page;
    webkit_web_view_load_uri(view, uri.c_str());
}

void enable_automation(Application& app) {
    // This is not a template, so the code below is still compiled in ordinary builds and must stay
    // valid there, though it never runs.
    if constexpr (!automation) return;
    WebKitWebContext* context = app.web_context();
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                         g_signal_connect(session, "create-web-view",
                                          G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                                              // The session is given the existing main view
                                              // instead of a new one. WebKit expects such a view
                                              // to have been built as controlled by automation, as
                                              // create_window does in test builds.
                                              auto* view = static_cast<Application*>(app)->web_view("main");
                                              return view;
                                          }),
                                          data);
                     }),
                     &app);
}

}  // namespace halvoren::framework

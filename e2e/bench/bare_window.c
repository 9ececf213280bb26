/* The floor for start-up and memory: a bare GTK 3 window with a WebKitGTK 4.1 view that loads a
 * small page from memory. Same title as the program, so the benchmark finds it the same way, and the
 * same compositing choice: without a GPU (or with Mesa told to render on the CPU) no GL. */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean has_render_node(void) {
    DIR *dri = opendir("/dev/dri");
    if (!dri) return FALSE;
    gboolean found = FALSE;
    for (struct dirent *e; !found && (e = readdir(dri));) found = strncmp(e->d_name, "renderD", 7) == 0;
    closedir(dri);
    return found;
}

static gboolean software_forced(void) {
    const char *v = getenv("LIBGL_ALWAYS_SOFTWARE");
    return v && (!strcmp(v, "1") || !strcmp(v, "true") || !strcmp(v, "yes") || !strcmp(v, "y"));
}

static const char *PAGE =
    "<!doctype html><html><head><meta charset=utf-8><style>"
    "html,body{margin:0;height:100%;background:#1b1f28;font-family:sans-serif}"
    "nav{position:fixed;left:0;top:0;bottom:0;width:68px;background:#232833;border-right:1px solid #363d4d}"
    "main{margin-left:69px;color:#e8eaf0;padding:2rem}"
    "button{border:0;border-radius:8px;padding:.75rem 2rem;background:#4f7cff;color:#fff;font-size:1rem}"
    "</style></head><body><nav></nav><main><h1>Halvoren</h1><p>A small page from memory.</p>"
    "<button>Next</button></main></body></html>";

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Halvoren");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
    GtkWidget *view = webkit_web_view_new();
    if (!has_render_node() || software_forced())
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    GdkRGBA background = {0x1b / 255.0, 0x1f / 255.0, 0x28 / 255.0, 1};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE, "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

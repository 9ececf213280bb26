/*
 * Builds a GTK menu and shows it behind a tray icon, using an indicator library found with dlopen
 * instead of at link time. The menu comes first, then the icon is written to disk, because the
 * indicator is given an icon name and a directory, not pixels. Only then is the library looked up
 * and the indicator filled in and made active. A chosen entry travels from its GTK signal through
 * the handler stored on the menu to the caller's function, with the item's id.
 */
#include "framework/tray.hpp"

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <iostream>
#include <memory>

namespace halvoren::framework {

namespace {

// The few indicator entry points we use; the library stays loaded for the process.
struct IndicatorApi {
    using New = void* (*)(const char* id, const char* icon, int category);
    using SetStatus = void (*)(void* indicator, int status);
    using SetMenu = void (*)(void* indicator, GtkMenu* menu);
    using SetTitle = void (*)(void* indicator, const char* title);
    using SetIconThemePath = void (*)(void* indicator, const char* path);
    using SetIconFull = void (*)(void* indicator, const char* icon, const char* description);

    // Each pointer stays null until dlsym finds it; complete() relies on that.
    New create = nullptr;
    SetStatus set_status = nullptr;
    SetMenu set_menu = nullptr;
    SetTitle set_title = nullptr;
    SetIconThemePath set_icon_theme_path = nullptr;
    SetIconFull set_icon_full = nullptr;

    // The static local runs the search once, at the first call, and keeps its outcome. A failed
    // search is remembered too, so later calls return null without trying the libraries again.
    static const IndicatorApi* load() {
        static const IndicatorApi api = [] {
            IndicatorApi a;
            for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
                if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
                    a.create = reinterpret_cast<New>(dlsym(lib, "app_indicator_new"));
                    a.set_status = reinterpret_cast<SetStatus>(dlsym(lib, "app_indicator_set_status"));
                    a.set_menu = reinterpret_cast<SetMenu>(dlsym(lib, "app_indicator_set_menu"));
                    a.set_title = reinterpret_cast<SetTitle>(dlsym(lib, "app_indicator_set_title"));
                    a.set_icon_theme_path =
                        reinterpret_cast<SetIconThemePath>(dlsym(lib, "app_indicator_set_icon_theme_path"));
                    a.set_icon_full = reinterpret_cast<SetIconFull>(dlsym(lib, "app_indicator_set_icon_full"));
                    // A library that lacks even one entry point is passed over. The table is then
                    // emptied, so pointers from two different libraries are never mixed.
                    if (a.complete()) break;
                    a = IndicatorApi{};
                }
            }
            return a;
        }();
        return api.complete() ? &api : nullptr;
    }

    bool complete() const {
        return create && set_status && set_menu && set_title && set_icon_theme_path && set_icon_full;
    }
};

// These match the library's own enum values, written out because its headers are not included.
constexpr int category_application_status = 0;
constexpr int status_active = 1;

// Decodes the icon bytes and saves them as a PNG file. It returns the bare icon name, not the
// path: id "demo" with directory "/run/x" writes "/run/x/demo-tray.png" and returns "demo-tray".
std::expected<std::string, std::string> write_icon(const TraySpec& spec) {
    GError* error = nullptr;
    GInputStream* in = g_memory_input_stream_new_from_data(spec.icon_png.data(), spec.icon_png.size(), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, &error);
    g_object_unref(in);
    if (!pixbuf) {
        // The message is copied before g_clear_error frees it.
        std::string text = error ? error->message : "tray icon could not be decoded";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    // The result is not looked at here: if the directory cannot be made, the save below fails and
    // reports it.
    g_mkdir_with_parents(spec.icon_dir.c_str(), 0700);
    std::string name = spec.id + "-tray";
    std::string path = spec.icon_dir + "/" + name + ".png";
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = error ? error->message : "tray icon could not be written";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    return name;
}

}  // namespace

std::expected<void, std::string> create_tray(const TraySpec& spec, TrayMenuHandler on_item) {
    GtkWidget* menu = gtk_menu_new();
    // The menu owns this heap copy and deletes it when it is finalized. The entries share the bare
    // pointer, which is valid as long as the menu is.
    auto* handler = new TrayMenuHandler(std::move(on_item));
    g_object_set_data_full(G_OBJECT(menu), "halvoren-handler", handler,
                           [](gpointer p) { delete static_cast<TrayMenuHandler*>(p); });
    for (const auto& item : spec.items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        // The entry gets its own copy of the id, so a click does not depend on the spec still
        // existing.
        g_object_set_data_full(G_OBJECT(entry), "halvoren-item", g_strdup(item.id.c_str()), g_free);
        // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs; it
        // can capture nothing, so the handler comes in as user data.
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer h) {
                             const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "halvoren-item"));
                             (*static_cast<TrayMenuHandler*>(h))(id);
                         }),
                         handler);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    g_object_ref_sink(menu);  // the indicator keeps its own reference; ours lives for the process

    auto icon = write_icon(spec);
    // The icon is checked before the library, so an undecodable icon is an error even on a desktop
    // without indicators.
    if (!icon) return std::unexpected(icon.error());

    const IndicatorApi* api = IndicatorApi::load();
    if (!api) {
        std::cerr << "halvoren: no tray: indicator library not found" << std::endl;
        return {};
    }
    void* indicator = api->create(spec.id.c_str(), icon->c_str(), category_application_status);
    if (!indicator) return std::unexpected("tray icon could not be created");
    api->set_icon_theme_path(indicator, spec.icon_dir.c_str());
    api->set_icon_full(indicator, icon->c_str(), spec.tooltip.c_str());
    api->set_title(indicator, spec.tooltip.c_str());
    api->set_menu(indicator, GTK_MENU(menu));
    // Activation comes last: a new indicator starts out passive, so it shows only once icon, title
    // and menu are in place.
    api->set_status(indicator, status_active);
    return {};
}

}  // namespace halvoren::framework

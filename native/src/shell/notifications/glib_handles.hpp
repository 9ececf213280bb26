#pragma once
// Owning holders for the GLib objects the notification code passes around.
#include <gio/gio.h>

#include <memory>
#include <string>

namespace halvoren::notifications {

struct GObjectUnref {
    void operator()(gpointer p) const { if (p) g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
    void operator()(GVariant* v) const { if (v) g_variant_unref(v); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GErrorFree {
    void operator()(GError* e) const { if (e) g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The error's own text; for an error sent by a remote service, without the
// "GDBus.Error:name:" prefix GDBus puts in front of it.
inline std::string error_text(GError* error) {
    if (!error) return "unknown error";
    if (g_dbus_error_is_remote_error(error)) {
        GError* copy = g_error_copy(error);
        g_dbus_error_strip_remote_error(copy);
        std::string text = copy->message;
        g_error_free(copy);
        return text;
    }
    return error->message;
}

}  // namespace halvoren::notifications

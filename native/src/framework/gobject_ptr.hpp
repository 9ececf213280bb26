/*
 * Deleters and unique_ptr aliases that release one owned GLib reference or allocation at scope
 * end; wrapping a pointer adds no reference.
 */
#pragma once
// Owning holders for GLib/GObject references, so no branch forgets an unref.
#include <glib-object.h>

#include <memory>

namespace halvoren::framework {

struct GObjectUnref {
    void operator()(gpointer p) const noexcept {
        // unique_ptr already skips null; the check covers a direct call of the deleter.
        if (p) g_object_unref(p);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// g_free accepts null, so no check is needed.
struct GFree {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* e) const noexcept {
        if (e) g_error_free(e);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* b) const noexcept {
        if (b) g_bytes_unref(b);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace halvoren::framework

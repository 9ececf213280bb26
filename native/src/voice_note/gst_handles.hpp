/*
 * Pairs GStreamer and GLib pointers with the release call their type needs, so an early return
 * gives them back. A holder takes over a reference the caller already owns and adds none, so a
 * borrowed pointer must not go in.
 */
#pragma once
// Owning holders for the GStreamer and GLib objects one conversion uses.
#include <gst/gst.h>

#include <memory>

namespace halvoren::voice_note {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
// Messages are GstMiniObjects, not GstObjects, so gst_object_unref cannot release them.
struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct FactoryUnref {
    void operator()(GstElementFactory* factory) const { gst_object_unref(factory); }
};

using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using BusPtr = std::unique_ptr<GstBus, ObjectUnref>;
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using FactoryPtr = std::unique_ptr<GstElementFactory, FactoryUnref>;

}  // namespace halvoren::voice_note

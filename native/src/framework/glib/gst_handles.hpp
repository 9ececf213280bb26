/*
 * Deleters and unique_ptr aliases that release GStreamer references and GLib errors when a holder
 * goes out of scope. A holder takes over one reference and adds none, so a borrowed pointer needs
 * its own ref first.
 */
#pragma once
// Owning holders for GStreamer objects and the GLib errors their calls give.
#include <gst/gst.h>

#include <memory>

namespace halvoren::framework::gst {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
// Messages are mini objects, not GstObjects, so gst_object_unref does not fit them.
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

}  // namespace halvoren::framework::gst

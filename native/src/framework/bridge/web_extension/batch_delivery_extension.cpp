// Runs inside the web process: hands each batch of channel messages and events that the program
// pushes to the page's transport as a Uint8Array, without a round trip through a URI scheme.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr const char* batch_message = "halvoren-batch";

void deliver(WebKitWebPage* page, GVariant* batch) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(batch, &size, 1);
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSCContext* context = webkit_frame_get_js_context(frame);
    JSCValue* internals = jsc_context_get_value(context, "__HALVOREN_INTERNALS__");
    // A document whose transport is not set up yet has no listeners or channels to lose.
    if (jsc_value_is_object(internals)) {
        // The engine forbids foreign memory in array buffers, so the batch is copied once.
        JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
        gsize length = 0;
        if (size) std::memcpy(jsc_value_typed_array_get_data(bytes, &length), data, size);
        JSCValue* result = jsc_value_object_invoke_method(internals, "deliver", JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
        if (result) g_object_unref(result);
        g_object_unref(bytes);
    }
    g_object_unref(internals);
    g_object_unref(context);
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), batch_message) != 0) return FALSE;
    GVariant* batch = webkit_user_message_get_parameters(message);
    if (batch && g_variant_is_of_type(batch, G_VARIANT_TYPE_BYTESTRING)) deliver(page, batch);
    // The reply tells the program that the page has taken the batch: the next one may go.
    webkit_user_message_send_reply(message, webkit_user_message_new(batch_message, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

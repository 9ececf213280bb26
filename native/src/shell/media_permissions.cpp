/*
 * Enables media capture in a web view and answers its permission requests: the settings make the
 * feature available to the page, the signal handler then allows each matching request.
 */
#include "shell/media_permissions.hpp"

namespace halvoren::shell {

void grant_microphone(WebKitWebView* view) {
    if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_webrtc(settings, TRUE);
    }
    g_signal_connect(view, "permission-request", G_CALLBACK(allow_user_media), nullptr);
}

gboolean allow_user_media(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
    gboolean audio = FALSE, video = FALSE;
    g_object_get(request, "is-for-audio-device", &audio, "is-for-video-device", &video, nullptr);
    // A user-media request for neither device is not ours to allow.
    if (!audio && !video) return FALSE;
    webkit_permission_request_allow(request);
    return TRUE;
}

}  // namespace halvoren::shell

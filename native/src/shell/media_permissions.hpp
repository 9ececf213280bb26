#pragma once
#include <webkit2/webkit2.h>

namespace halvoren::shell {

// Main thread. Turns on media streams and lets the page use microphone and camera without a prompt.
void grant_microphone(WebKitWebView* view);

// Allows user-media requests for an audio or video device; anything else keeps WebKit's default.
gboolean allow_user_media(WebKitWebView* view, WebKitPermissionRequest* request, gpointer unused);

}  // namespace halvoren::shell

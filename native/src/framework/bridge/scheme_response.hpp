#pragma once
// Finishes a custom-scheme request with a status, a media type and a body. Main thread.
#include "framework/bridge/payload.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace halvoren::framework::bridge {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, Bytes body,
                           const std::string& allow_origin = {});

void finish_scheme_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                          GInputStream* body, gint64 size, const std::string& allow_origin = {});

void finish_scheme_text(WebKitURISchemeRequest* request, int status, const std::string& text,
                        const std::string& allow_origin = {});

}  // namespace halvoren::framework::bridge

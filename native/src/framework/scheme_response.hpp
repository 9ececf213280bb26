#pragma once
// Finishes a custom-scheme request with a status, a media type, headers and a body. Main thread.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvoren::framework {

using Header = std::pair<std::string, std::string>;

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           std::vector<std::uint8_t> body, const std::vector<Header>& headers = {});

// The same with a body the engine reads from the stream as it goes; size -1 when unknown.
void finish_scheme_stream(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                          GInputStream* body, gint64 size, const std::vector<Header>& headers = {});

}  // namespace halvoren::framework

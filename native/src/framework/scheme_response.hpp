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

}  // namespace halvoren::framework

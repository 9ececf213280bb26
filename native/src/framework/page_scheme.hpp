#pragma once
#include "framework/asset_table.hpp"
#include "framework/content_policy.hpp"

#include <webkit2/webkit2.h>

namespace halvoren::framework {

// Serves the page's own scheme from the asset table. The work runs on the task pool;
// the answer is handed back on the main thread. Call on the main thread.
void register_page_scheme(WebKitWebContext* context, const char* scheme, const AssetTable& assets,
                          const ContentPolicy& policy);

}  // namespace halvoren::framework

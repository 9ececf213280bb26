#pragma once
// Where a navigation of a window on the embedded page may go: it stays on the page's own origin (a
// frame may also show its inline document); a link the user followed to the web opens outside the
// program; anything else (about:blank, blob:, data:, other schemes and hosts) is refused.
#include <string>

namespace halvoren::framework::bridge {

enum class NavigationVerdict { Stay, OpenOutside, Refuse };

NavigationVerdict judge_navigation(const std::string& uri, const std::string& page_origin, bool user_gesture);

}  // namespace halvoren::framework::bridge

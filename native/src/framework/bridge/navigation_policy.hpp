#pragma once
// Where a top-level navigation of a window on the embedded page may go: it stays on the page's own
// origin; a link the user followed elsewhere opens outside the program; anything else is refused.
#include <string>

namespace halvoren::framework::bridge {

enum class NavigationVerdict { Stay, OpenOutside, Refuse };

NavigationVerdict judge_navigation(const std::string& uri, const std::string& page_origin, bool user_gesture);

}  // namespace halvoren::framework::bridge

#include "framework/bridge/navigation_policy.hpp"

#include "framework/bridge/page_origin.hpp"

namespace halvoren::framework::bridge {

NavigationVerdict judge_navigation(const std::string& uri, const std::string& page_origin, bool user_gesture) {
    // Frames of the page load about:, data: and blob: documents, which can hold no foreign origin.
    if (origin_of(uri) == page_origin || uri.starts_with("about:") || uri.starts_with("data:") || uri.starts_with("blob:"))
        return NavigationVerdict::Stay;
    bool web = uri.starts_with("https://") || uri.starts_with("http://");
    return web && user_gesture ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
}

}  // namespace halvoren::framework::bridge

#include "framework/bridge/navigation_policy.hpp"

#include "framework/bridge/page_origin.hpp"

namespace halvoren::framework::bridge {

NavigationVerdict judge_navigation(const std::string& uri, const std::string& page_origin, bool user_gesture) {
    // about:srcdoc only ever names a frame's own document; about:blank, data: and blob: documents
    // would leave the window showing nothing of the program, so they are refused like any other place.
    if (uri == "about:srcdoc" || (!uri.starts_with("blob:") && origin_of(uri) == page_origin))
        return NavigationVerdict::Stay;
    bool web = uri.starts_with("https://") || uri.starts_with("http://");
    return web && user_gesture ? NavigationVerdict::OpenOutside : NavigationVerdict::Refuse;
}

}  // namespace halvoren::framework::bridge

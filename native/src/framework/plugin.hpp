#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace halvoren::framework {

class Application;

// A piece of the framework that hooks into the web view before the page loads.
// Every call is made on the main thread.
class Plugin {
public:
    virtual ~Plugin() = default;
    // Once, when the shared web context exists (register URI schemes here).
    virtual void on_web_context(Application&, WebKitWebContext*) {}
    // Once per web view, before its first load (user scripts, message handlers, signals).
    virtual void on_web_view(Application&, WebKitWebView*, const std::string& /*window_label*/) {}
};

}  // namespace halvoren::framework

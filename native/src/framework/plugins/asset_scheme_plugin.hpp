#pragma once
// The local-file scheme: asset://localhost/ + the percent-encoded absolute path serves that file when
// the asset scope admits it (the download cache), and only to the embedded page.
#include "framework/acl/fs_scope.hpp"
#include "framework/plugin.hpp"

#include <memory>
#include <string>

namespace halvoren::framework::plugins {

class AssetSchemePlugin : public Plugin {
public:
    AssetSchemePlugin(std::shared_ptr<const acl::FsScope> scope, std::string page_origin)
        : scope_(std::move(scope)), page_origin_(std::move(page_origin)) {}

    void on_web_context(Application&, WebKitWebContext* context) override { register_on(context); }
    void register_on(WebKitWebContext* context);

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void handle(WebKitURISchemeRequest* request);

    std::shared_ptr<const acl::FsScope> scope_;
    std::string page_origin_;
};

}  // namespace halvoren::framework::plugins

#include "framework/bridge/page_registry.hpp"

#include "framework/bridge/page_origin.hpp"
#include "framework/bridge/page_script.hpp"
#include "framework/runtime.hpp"

namespace halvoren::framework::bridge {

PageRegistry::~PageRegistry() {
    *alive_ = false;
    for (auto& [view, entry] : views_) {
        entry.page->close();
        g_signal_handlers_disconnect_by_data(view, this);
    }
}

void PageRegistry::track(WebKitWebView* view, const std::string& window_label) {
    views_[view] = Entry{window_label, nullptr};
    renew(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), this);
}

std::shared_ptr<PageLink> PageRegistry::page(WebKitWebView* view) const {
    auto it = views_.find(view);
    return it == views_.end() ? nullptr : it->second.page;
}

void PageRegistry::renew(WebKitWebView* view) {
    auto& entry = views_[view];
    if (entry.page) entry.page->close();
    const char* uri = webkit_web_view_get_uri(view);
    std::weak_ptr<bool> alive = alive_;
    auto wake = [this, alive, view] {
        post_to_main([this, alive, view] {
            if (alive.expired() || !views_.contains(view)) return;
            webkit_web_view_evaluate_javascript(view, wake_script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    };
    entry.page = std::make_shared<PageLink>(entry.window_label, origin_of(uri ? uri : ""), wake);
    events_->attach(entry.page);
}

void PageRegistry::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageRegistry*>(self)->renew(view);
}

void PageRegistry::on_destroy(WebKitWebView* view, gpointer self) {
    auto* registry = static_cast<PageRegistry*>(self);
    if (auto it = registry->views_.find(view); it != registry->views_.end()) {
        it->second.page->close();
        registry->views_.erase(it);
    }
}

}  // namespace halvoren::framework::bridge

#pragma once
// Which page each web view shows now. Every committed load gets a fresh PageLink and closes the old
// one, so channels, queued messages and late answers of a reloaded page go nowhere. Main thread,
// except the wake that a PageLink may fire from any thread.
#include "framework/bridge/event_hub.hpp"
#include "framework/bridge/page_link.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace halvoren::framework::bridge {

class PageRegistry {
public:
    explicit PageRegistry(std::shared_ptr<EventHub> events) : events_(std::move(events)) {}
    ~PageRegistry();

    // Push batches to the web-process extension instead of waking the page to pull them.
    void set_push(bool push) { push_ = push; }

    void track(WebKitWebView* view, const std::string& window_label);
    // Null when the view is not tracked.
    std::shared_ptr<PageLink> page(WebKitWebView* view) const;
    // The key the view's top-frame transport sends with every call; empty when the view is not tracked.
    std::string key(WebKitWebView* view) const;

private:
    struct Entry {
        std::string window_label;
        std::string key;
        std::shared_ptr<PageLink> page;
        bool in_flight = false;  // a pushed batch the page has not taken yet
    };

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void on_destroy(WebKitWebView* view, gpointer self);
    void renew(WebKitWebView* view);
    void on_wake(WebKitWebView* view);
    void push_batch(WebKitWebView* view);
    struct PendingPush {
        std::weak_ptr<bool> alive;
        PageRegistry* self;
    };
    static void on_batch_taken(GObject* view, GAsyncResult* result, gpointer pending);

    std::shared_ptr<EventHub> events_;
    std::unordered_map<WebKitWebView*, Entry> views_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool push_ = false;
};

}  // namespace halvoren::framework::bridge

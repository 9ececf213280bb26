/*
 * Ties each tracked web view to its current PageLink and gets queued messages to the page. A push
 * on a link may fire its wake on any thread; the wake posts on_wake to the main thread, which
 * either sends a batch to the web process or evaluates a script that makes the page pull. In push
 * mode the completion of one batch starts the next. Asynchronous steps check alive_ before
 * touching the registry, then look the view up again.
 */
#include "framework/bridge/page_registry.hpp"

#include "framework/bridge/page_origin.hpp"
#include "framework/bridge/page_script.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/runtime.hpp"

#include <iostream>

namespace halvoren::framework::bridge {

PageRegistry::~PageRegistry() {
    *alive_ = false;
    for (auto& [view, entry] : views_) {
        entry.page->close();
        // The views may outlive the registry, and their handlers carry this as data.
        g_signal_handlers_disconnect_by_data(view, this);
    }
}

void PageRegistry::track(WebKitWebView* view, const std::string& window_label) {
    // The key is made once per view and survives reloads; renew needs the entry's label, so the
    // entry comes first.
    views_[view] = Entry{window_label, new_bridge_key(), nullptr};
    renew(view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), this);
}

std::shared_ptr<PageLink> PageRegistry::page(WebKitWebView* view) const {
    auto it = views_.find(view);
    return it == views_.end() ? nullptr : it->second.page;
}

std::string PageRegistry::key(WebKitWebView* view) const {
    auto it = views_.find(view);
    return it == views_.end() ? std::string() : it->second.key;
}

void PageRegistry::renew(WebKitWebView* view) {
    auto& entry = views_[view];
    if (entry.page) entry.page->close();
    const char* uri = webkit_web_view_get_uri(view);
    std::weak_ptr<bool> alive = alive_;
    // May run on any thread, so it only posts; the weak pointer is tested later, in the posted
    // call, where it shows whether the registry still exists.
    auto wake = [this, alive, view] {
        post_to_main([this, alive, view] {
            if (!alive.expired()) on_wake(view);
        });
    };
    // A batch sent to the old page must not hold back the new page's first one.
    entry.in_flight = false;
    entry.page = std::make_shared<PageLink>(entry.window_label, origin_of(uri ? uri : ""), wake);
    events_->attach(entry.page);
}

void PageRegistry::on_wake(WebKitWebView* view) {
    // The view may have been destroyed between the post and this call.
    if (!views_.contains(view)) return;
    if (push_) push_batch(view);
    else webkit_web_view_evaluate_javascript(view, wake_script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// One batch in flight at a time: what arrives meanwhile waits and goes as the next, larger batch.
void PageRegistry::push_batch(WebKitWebView* view) {
    auto& entry = views_[view];
    if (entry.in_flight) return;
    // Marked before taking: taking may wake us again at once, and that wake must wait its turn.
    entry.in_flight = true;
    Bytes batch = entry.page->take_batch();
    if (batch.empty()) {
        views_[view].in_flight = false;
        return;
    }
    // GBytes points into this heap vector without copying; the free function deletes it when the
    // last reference goes.
    auto* owned = new Bytes(std::move(batch));
    GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<Bytes*>(p); }, owned));
    GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
    webkit_web_view_send_message_to_page(view, webkit_user_message_new(batch_message_name, body), nullptr,
                                         on_batch_taken, new PendingPush{alive_, this});
}

void PageRegistry::on_batch_taken(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingPush> pending(static_cast<PendingPush*>(data));
    auto* view = WEBKIT_WEB_VIEW(source);
    GError* error = nullptr;
    GObjectPtr<WebKitUserMessage> reply(webkit_web_view_send_message_to_page_finish(view, result, &error));
    auto flag = pending->alive.lock();
    if (!flag || !*flag) {
        g_clear_error(&error);
        return;
    }
    PageRegistry* self = pending->self;
    if (error) {
        // Without the extension the page falls back to pulling; the batch in flight is lost.
        std::cerr << "halvoren: bridge batch not delivered (" << error->message << "); falling back to pulling" << std::endl;
        g_error_free(error);
        // push_ is shared, so the failure of one view's batch moves every view to pulling.
        self->push_ = false;
    }
    auto it = self->views_.find(view);
    if (it == self->views_.end()) return;
    it->second.in_flight = false;
    // Sends what queued up meanwhile; an empty batch ends the chain.
    self->on_wake(view);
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

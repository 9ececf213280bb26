#include "framework/bridge/script_calls.hpp"

#include "framework/bridge/call_envelope.hpp"
#include "framework/bridge/main_thread.hpp"
#include "framework/bridge/page_script.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/heap_return.hpp"

#include <string>

namespace halvoren::framework::bridge {

namespace {
// Replies are made in a context of our own that lives as long as the program. The context a message
// arrived in belongs to the engine, which drops it when idle; holding it until a late answer made our
// release the last one, and that ran the engine's teardown at an arbitrary moment. Main thread only.
JSCContext* reply_context() {
    static JSCContext* context = jsc_context_new();
    return context;
}

void send_reply(WebKitScriptMessageReply* reply, const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(reply_context(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    note_answered_bytes(text.size());
}
}  // namespace

void ScriptCalls::attach(WebKitWebView* view, const std::string& key) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* s = webkit_user_script_new(page_script(key, body_limit_, body_part_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, s);
    webkit_user_script_unref(s);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, message_handler_name, nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + message_handler_name;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new Binding{this, view},
                          [](gpointer p, GClosure*) { delete static_cast<Binding*>(p); }, GConnectFlags(0));
}

gboolean ScriptCalls::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer binding) {
    auto* b = static_cast<Binding*>(binding);
    b->self->handle(b->view, value, reply);
    return TRUE;
}

void ScriptCalls::handle(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto page = pages_->page(view);
    if (!page) return send_reply(reply, reply_error("call refused: the page is not connected to the bridge"));
    if (!jsc_value_is_string(value))
        return send_reply(reply, reply_error("call refused: the message is not a JSON text"));
    GCharPtr text(jsc_value_to_string(value));
    auto envelope = parse_call_envelope(text.get(), message_limit_);
    if (!envelope) return send_reply(reply, reply_error(envelope.error()));
    if (envelope->key.empty() || envelope->key != pages_->key(view)) return send_reply(reply, reply_error(frame_refused));

    webkit_script_message_reply_ref(reply);
    std::weak_ptr<PageLink> weak = page;
    Responder responder([reply, weak](Answer answer) {
        on_main([reply, weak, answer = std::move(answer)]() mutable {
            auto page = weak.lock();
            // A reloaded page has nobody waiting; the reply object is simply released.
            if (page && !page->closed()) {
                if (!answer) send_reply(reply, reply_error(answer.error()));
                else if (auto* bytes = std::get_if<Bytes>(&*answer))
                    send_reply(reply, reply_bytes(page->stash_answer(std::move(*bytes))));
                else send_reply(reply, reply_ok(std::get<nlohmann::json>(*answer)));
            }
            webkit_script_message_reply_unref(reply);
        });
    });
    Call call{std::move(envelope->name), Payload{std::move(envelope->args)}, nlohmann::json::object(),
              Caller{page->window_label(), page->origin(), page}, std::move(responder)};
    router_->dispatch(std::move(call));
}

}  // namespace halvoren::framework::bridge

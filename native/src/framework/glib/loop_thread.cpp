#include "framework/glib/loop_thread.hpp"

#include <pthread.h>

#include <future>
#include <string>

namespace halvoren::framework {

LoopThread::LoopThread(const char* name)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    std::promise<void> running;
    auto started = running.get_future();
    // The thread keeps its own references: the loop's owner may be released on the loop itself,
    // and then the thread outlives this object.
    thread_ = std::thread([context = g_main_context_ref(context_), loop = g_main_loop_ref(loop_), &running,
                           thread_name = std::string(name)] {
        pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
        g_main_context_push_thread_default(context);
        running.set_value();
        g_main_loop_run(loop);
        // Let what was queued before the quit release its captures here.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    });
    started.wait();
}

LoopThread::~LoopThread() {
    if (on_loop()) {
        // Released by one of its own tasks: the loop ends once that task returns.
        g_main_loop_quit(loop_);
        thread_.detach();
    } else {
        post([loop = loop_] { g_main_loop_quit(loop); });
        thread_.join();
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
}

void LoopThread::post(std::function<void()> fn) {
    auto* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
}

guint LoopThread::post_after(unsigned delay_ms, std::function<bool()> fn) {
    auto* source = g_timeout_source_new(delay_ms);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        new std::function<bool()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    const guint id = g_source_attach(source, context_);
    g_source_unref(source);
    return id;
}

void LoopThread::cancel(guint source_id) {
    if (source_id == 0) return;
    if (auto* source = g_main_context_find_source_by_id(context_, source_id)) g_source_destroy(source);
}

}  // namespace halvoren::framework

/*
 * Sets up the process's three thread pools and hands functions from any thread to the GLib main
 * context.
 */
#include "framework/runtime.hpp"

#include <glib.h>

#include <algorithm>
#include <thread>

namespace halvoren::framework {

namespace {
// hardware_concurrency() may answer 0 when unknown, which gives 2 threads; 16 cores give 8.
std::size_t task_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8); }
// Downloads at once; more wait their turn.
constexpr std::size_t download_threads = 4;
}  // namespace

Runtime::Runtime() : tasks_(task_threads()), blocking_(16), downloads_(download_threads) {}

Runtime& Runtime::instance() {
    static Runtime runtime;
    return runtime;
}

// Does not wait for the threads, and work still queued may never run.
void Runtime::stop() {
    tasks_.stop();
    blocking_.stop();
    downloads_.stop();
}

// On the thread that owns the context, fn runs before this returns; from others it is queued. The
// heap copy is deleted by the notifier after its single run.
void post_to_main(std::function<void()> fn) {
    auto* boxed = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace halvoren::framework

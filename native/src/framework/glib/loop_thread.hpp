#pragma once
// A thread of its own running a GLib main context, for GLib-based clients (the signalling
// WebSocket, the desktop portal) that must not run on the window's thread. Tasks run one at a time.
#include <glib.h>

#include <functional>
#include <thread>

namespace halvoren::framework {

class LoopThread {
public:
    explicit LoopThread(const char* name);
    ~LoopThread();
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    // Queues `fn` onto the loop; never waits. Callable from any thread, the loop's own included.
    void post(std::function<void()> fn);
    // Runs `fn` on the loop after `delay_ms`; the returned id cancels it through `cancel`.
    guint post_after(unsigned delay_ms, std::function<bool()> fn_repeat_while_true);
    void cancel(guint source_id);
    GMainContext* context() const { return context_; }
    bool on_loop() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

}  // namespace halvoren::framework

#pragma once
// A thread of its own running a GLib main context: the WebSocket of the signalling lives on it,
// and every signalling step of a room runs there, one at a time.
#include <glib.h>

#include <functional>
#include <thread>

namespace halvoren::media_client {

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

}  // namespace halvoren::media_client

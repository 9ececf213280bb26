/*
 * Counts answered bytes and, once they reach the threshold, arms a one-second timer that later
 * answers restart. When it fires, the heap is trimmed and the count starts again from zero.
 */
#include "framework/heap_return.hpp"

#include <glib.h>
#include <malloc.h>

namespace halvoren::framework {

HeapReturn::HeapReturn(std::size_t threshold, Trim trim) : threshold_(threshold), trim_(std::move(trim)) {}

// With a threshold of 8 MiB, answers of 5, 4 and 1 MiB give false, true, false: only the crossing
// itself reports true.
bool HeapReturn::note(std::size_t bytes) {
    const bool below = since_trim_ < threshold_;
    since_trim_ += bytes;
    return below && since_trim_ >= threshold_;
}

void HeapReturn::trim() {
    since_trim_ = 0;
    trim_();
}

namespace {
constexpr std::size_t answered_bytes_before_trim = 8u << 20;
constexpr guint quiet_ms = 1000;

struct MainThreadHeapReturn {
    HeapReturn heap{answered_bytes_before_trim, [] { malloc_trim(0); }};
    guint timer = 0;
};

MainThreadHeapReturn& main_thread_heap() {
    static MainThreadHeapReturn state;
    return state;
}

gboolean trim_when_quiet(gpointer) {
    auto& state = main_thread_heap();
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared; otherwise the next answer
    // would try to remove a dead source.
    state.timer = 0;
    state.heap.trim();
    return G_SOURCE_REMOVE;
}
}  // namespace

void note_answered_bytes(std::size_t bytes) {
    auto& state = main_thread_heap();
    const bool reached = state.heap.note(bytes);
    // Every answer past the threshold pushes the trim back: it runs in the first quiet second.
    if (!reached && state.timer == 0) return;
    if (state.timer != 0) g_source_remove(state.timer);
    state.timer = g_timeout_add(quiet_ms, trim_when_quiet, nullptr);
}

}  // namespace halvoren::framework

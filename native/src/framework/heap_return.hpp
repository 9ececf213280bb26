#pragma once
// Large answers are built on pool threads and freed on the main one; the allocator keeps the freed
// pages in the arena of the thread that built them, so the process would stay as large as its
// largest burst of answers. After enough answered bytes, once the page has been quiet for a moment,
// the free pages go back to the system.
#include <cstddef>
#include <functional>

namespace halvoren::framework {

class HeapReturn {
public:
    using Trim = std::function<void()>;
    HeapReturn(std::size_t threshold, Trim trim);

    // Counts bytes handed to the page; true when the count since the last trim has just reached the
    // threshold (the caller then schedules one trim, not one per answer).
    bool note(std::size_t bytes);
    // Gives the free pages back and starts counting again.
    void trim();

private:
    std::size_t threshold_;
    std::size_t since_trim_ = 0;
    Trim trim_;
};

// The process's own, on the main thread: after 8 MiB of answers, trims when no answer came for a
// second.
void note_answered_bytes(std::size_t bytes);

}  // namespace halvoren::framework

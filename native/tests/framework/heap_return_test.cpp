/*
 * Checks that memory freed after large answers goes back to the system. HeapReturn adds up answer
 * sizes and reports when a threshold is reached, while the trim itself is a separate call that
 * also restarts the count. The first two tests use a counting callback in place of a real trim.
 * The last one goes through note_answered_bytes and the GLib main loop and measures the resident
 * memory of the process.
 */
#include "framework/heap_return.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

using halvoren::framework::HeapReturn;
using halvoren::framework::note_answered_bytes;

namespace {

TEST(HeapReturn, AsksForOneTrimEachTimeTheThresholdIsReached) {
    struct Case {
        const char* name;
        std::vector<std::size_t> answers;
        std::vector<bool> reached;
    };
    // With a threshold of 100, three answers of 40 make 40, 80 and 120, so the third reports it.
    // In the third case the first answer reaches it, and even 500 more reports nothing because no
    // trim has happened since.
    const std::vector<Case> cases{
        {"small answers add up", {40, 40, 40}, {false, false, true}},
        {"one large answer", {500}, {true}},
        {"answers past the threshold ask no more", {100, 1, 500}, {true, false, false}},
        {"exactly the threshold", {99, 1}, {false, true}},
        {"empty answers", {0, 0}, {false, false}},
    };
    for (const auto& c : cases) {
        int trims = 0;
        HeapReturn heap(100, [&] { ++trims; });
        std::vector<bool> reached;
        for (std::size_t bytes : c.answers) reached.push_back(heap.note(bytes));
        EXPECT_EQ(reached, c.reached) << c.name;
        EXPECT_EQ(trims, 0) << c.name << ": counting never trims by itself";
    }
}

TEST(HeapReturn, CountsAgainAfterATrim) {
    int trims = 0;
    HeapReturn heap(100, [&] { ++trims; });
    EXPECT_TRUE(heap.note(150));
    heap.trim();
    EXPECT_EQ(trims, 1);
    // The trim drops the whole count, not just 100 of it: 50 left over from the 150 would make 110
    // here and report too early. From zero, 60 stays below and the second 60 makes 120.
    EXPECT_FALSE(heap.note(60));
    EXPECT_TRUE(heap.note(60));
}

long resident_kb() {
    long pages = 0, resident = 0;
    // The first two fields of statm are total and resident size in pages, hence the conversion to
    // KiB through the page size.
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
    if (statm) std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The pattern of a large answer: built in many small pieces on a pool thread, freed on the main one,
// with a few pieces living on (kept rows, caches) so the freed pages sit between used ones.
TEST(HeapReturn, ProcessGivesBackPagesFreedAfterLargeAnswers) {
    constexpr std::size_t piece = 4096, pieces = 16384;  // 64 MiB
    std::vector<char*> built;
    std::thread([&] {
        for (std::size_t i = 0; i < pieces; ++i) {
            char* p = new char[piece];
            std::memset(p, 1, piece);
            built.push_back(p);
        }
    }).join();
    std::vector<char*> kept;
    for (std::size_t i = 0; i < pieces; ++i) {
        // One piece in 256 stays, 64 in all, about one in each MiB of the data built.
        if (i % 256 == 0) kept.push_back(built[i]);
        else delete[] built[i];
    }
    // Measured after the deletes, so a later drop comes from returning pages and not from freeing
    // the pieces.
    const long freed = resident_kb();
    note_answered_bytes(64u << 20);
    // The trim waits for a quiet second on the main loop.
    const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // The timer does no work. It wakes the blocking loop iteration every 50 ms, so that the memory
    // and the deadline are looked at again even when no other source fires.
    const guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (resident_kb() > freed - 32 * 1024 && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    // Half of the 64 MiB is enough to pass, which leaves room for the kept pieces and for pages
    // the allocator holds on to.
    EXPECT_LE(resident_kb(), freed - 32 * 1024) << "resident " << resident_kb() << " KiB, " << freed << " KiB before";
    for (char* p : kept) delete[] p;
}

}  // namespace

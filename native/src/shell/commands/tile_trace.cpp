/*
 * Appends one line per tile to a trace file that is opened at first use and shared by all threads
 * under a mutex.
 */
#include "shell/commands/tile_trace.hpp"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace halvoren::shell::commands {

namespace {

struct Trace {
    std::mutex mutex;
    std::FILE* file = nullptr;
    Trace() {
        // The file stays null when the variable is unset or empty or the file cannot be opened,
        // and tracing is then off. Mode "w" empties an existing file.
        if (const char* path = std::getenv("HALVOREN_TILE_TRACE"); path && *path) file = std::fopen(path, "w");
    }
};

Trace& trace() {
    static Trace instance;
    return instance;
}

}  // namespace

std::uint32_t tile_fingerprint(std::span<const std::uint8_t> message) {
    // A message of 100 bytes is hashed from offset 36, one of 40 bytes from offset 0.
    const auto tail = message.subspan(message.size() > 64 ? message.size() - 64 : 0);
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : tail) hash = (hash ^ byte) * 16777619u;
    return hash;
}

void trace_tile(std::string_view key, std::span<const std::uint8_t> message) {
    Trace& t = trace();
    if (!t.file) return;
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A string_view need not end in a zero byte, which "%s" requires.
    const std::string name(key);
    std::lock_guard lock(t.mutex);
    std::fprintf(t.file, "%s %" PRId64 " %zu %" PRIu32 "\n", name.c_str(), static_cast<std::int64_t>(now), message.size(),
                 tile_fingerprint(message));
    // Flushing each line lets a reader follow the trace while the program runs.
    std::fflush(t.file);
}

}  // namespace halvoren::shell::commands

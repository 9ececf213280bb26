/*
 * Runs a function on a thread with a chosen stack size by passing a job on the caller's stack and
 * joining before reading its result.
 */
#pragma once
#include <pthread.h>

#include <optional>

namespace halvoren::shell {

template <class T>
std::expected<T, ThreadFailure> run_on_thread(std::size_t stack_bytes, std::function<std::expected<T, std::string>()> fn,
                                              std::string& error_text) {
    // The thread gets a bare pointer to this local, which is valid only because the caller joins
    // before returning.
    struct Job {
        std::function<std::expected<T, std::string>()> fn;
        std::optional<std::expected<T, std::string>> result;
    } job{std::move(fn), std::nullopt};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            j->result = j->fn();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(ThreadFailure::NotStarted);
    pthread_setname_np(thread, "context");
    pthread_join(thread, nullptr);
    // error_text is written only when fn itself returned an error; after NotStarted it keeps its
    // old content.
    if (!job.result || !*job.result) {
        if (job.result) error_text = job.result->error();
        return std::unexpected(ThreadFailure::BodyFailed);
    }
    return std::move(**job.result);
}

}  // namespace halvoren::shell

#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace halvoren::shell {

enum class ThreadFailure { NotStarted, BodyFailed };

// Runs fn on a new thread with the given stack size and waits for it.
template <class T>
std::expected<T, ThreadFailure> run_on_thread(std::size_t stack_bytes, std::function<std::expected<T, std::string>()> fn,
                                              std::string& error_text);

}  // namespace halvoren::shell

#include "shell/context_thread_impl.hpp"

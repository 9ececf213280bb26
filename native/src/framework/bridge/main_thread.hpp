#pragma once
#include "framework/runtime.hpp"

#include <functional>

namespace halvoren::framework::bridge {

// Runs fn now when already on the main thread, else queues it there.
inline void on_main(std::function<void()> fn) {
    if (on_main_thread()) fn();
    else post_to_main(std::move(fn));
}

}  // namespace halvoren::framework::bridge

/*
 * Owns the forwarder tasks by track sid and aborts a task whenever it leaves the map.
 */
#include "call_leg/forwarders.hpp"

namespace halvoren::call_leg {

Forwarders::~Forwarders() {
    for (auto& [sid, task] : tasks_) task.abort();
}

void Forwarders::put(const std::string& sid, TaskHandle task) {
    // Passes `task` as an lvalue, so it is still intact for the assignment when the sid is already
    // present.
    auto [it, inserted] = tasks_.try_emplace(sid, task);
    if (!inserted) {
        it->second.abort();
        it->second = std::move(task);
    }
}

void Forwarders::remove(const std::string& sid) {
    auto it = tasks_.find(sid);
    if (it == tasks_.end()) return;
    it->second.abort();
    tasks_.erase(it);
}

}  // namespace halvoren::call_leg

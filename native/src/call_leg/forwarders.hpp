#pragma once
// The room-event task's remote-video forwarders: one task per remote track sid.
#include <map>
#include <string>

#include "call_leg/task_handle.hpp"

namespace halvoren::call_leg {

class Forwarders {
public:
    Forwarders() = default;
    Forwarders(const Forwarders&) = delete;
    Forwarders& operator=(const Forwarders&) = delete;
    // Aborts every forwarder still held.
    ~Forwarders();

    // An earlier forwarder of the same sid is aborted and released.
    void put(const std::string& sid, TaskHandle task);
    // Aborts and releases the sid's forwarder, if any.
    void remove(const std::string& sid);
    std::size_t size() const { return tasks_.size(); }

private:
    std::map<std::string, TaskHandle> tasks_;
};

}  // namespace halvoren::call_leg

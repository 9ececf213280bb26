#pragma once
// A private sound server for the tests: a sine-wave source as the microphone and a null sink
// for playout, on a socket of its own, found by the client library through PULSE_SERVER.
#include <sys/types.h>

#include <string>

namespace halvoren::media_client::testing {

class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;
    bool running() const { return running_; }
    // The address the client library should use.
    const std::string& address() const { return address_; }

private:
    std::string dir_;
    std::string address_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace halvoren::media_client::testing

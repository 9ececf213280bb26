/*
 * Runs a pulseaudio daemon as a child process in a temporary directory and points the client
 * library at it through the environment. The constructor forks, waits for the socket file and sets
 * the PULSE_ variables only once it exists, so the object must be built before audio is opened.
 * The destructor stops and reaps the child before it removes the directory.
 */
#include "pulse_server.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace halvoren::media_client::testing {

PulseServer::PulseServer() {
    char pattern[] = "/tmp/halvoren-pulse-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    const std::string socket = dir_ + "/native";
    address_ = "unix:" + socket;
    pid_ = fork();
    if (pid_ == 0) {
        // The kernel ends the daemon when its parent dies, so a crashed test leaves none behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket;
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
               "--log-level=error", "-L", protocol.c_str(), "-L",
               "module-sine-source source_name=test_microphone rate=48000 frequency=440", "-L",
               "module-null-sink sink_name=test_speaker", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0) return;
    // Waits at most 100 rounds of 50 ms, about 5 s.
    for (int i = 0; i < 100 && !running_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        struct stat st {};
        running_ = stat(socket.c_str(), &st) == 0;
        int status = 0;
        // Reaps a child that ended early; pid_ becomes -1 so the destructor signals no process
        // that reuses the number.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
    if (running_) {
        setenv("PULSE_SERVER", address_.c_str(), 1);
        setenv("PULSE_SOURCE", "test_microphone", 1);
        setenv("PULSE_SINK", "test_speaker", 1);
    }
}

PulseServer::~PulseServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
}

}  // namespace halvoren::media_client::testing

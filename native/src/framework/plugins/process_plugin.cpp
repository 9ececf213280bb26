#include "framework/plugins/process_plugin.hpp"

#include "framework/plugins/command_runner.hpp"
#include "framework/running_executable.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

namespace halvoren::framework::plugins {

ProcessPlugin::ProcessPlugin(bridge::CommandRouter& router, Exit exit) {
    add_on_main(router, "process", "restart", [exit](const Call&) -> Answer {
        // After an update the link names the replaced file; the installed program is at its path.
        auto self = running_executable();
        if (!self) return std::unexpected("cannot find the program to restart: " + self.error());
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*self, ec))
            return std::unexpected("cannot restart: " + self->string() + " is no longer installed");
        // The new instance must start only after this one has released the single-instance name.
        std::string pid = std::to_string(getpid());
        const char* argv[] = {"/bin/sh", "-c", "while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"",
                              "sh", pid.c_str(), self->c_str(), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
            std::string text = error ? error->message : "spawn failed";
            g_clear_error(&error);
            return std::unexpected("cannot restart: " + text);
        }
        exit(0);
        return nlohmann::json(nullptr);
    });
}

}  // namespace halvoren::framework::plugins

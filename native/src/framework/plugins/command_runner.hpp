#pragma once
// How a framework command's body runs: on the blocking pool (file and database work) or at once on
// the main thread (window work). The body answers a value; failures are values too.
#include "framework/bridge/command_router.hpp"

#include <asio/thread_pool.hpp>

#include <functional>
#include <string>

namespace halvoren::framework::plugins {

using bridge::Answer;
using bridge::Call;
using CommandBody = std::function<Answer(const Call&)>;

// Registered under "plugin:" + plugin + "|" + command.
std::string command_name(const std::string& plugin, const std::string& command);

void add_blocking(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                  CommandBody body);
// The same on a pool of the caller's choosing.
void add_on_pool(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                 asio::thread_pool& pool, CommandBody body);
void add_on_main(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                 CommandBody body);

}  // namespace halvoren::framework::plugins

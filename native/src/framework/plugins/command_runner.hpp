#pragma once
// How a framework command's body runs: on the blocking pool (file and database work) or at once on
// the main thread (window work). The body answers a value; failures are values too.
#include "framework/bridge/command_router.hpp"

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
void add_on_main(bridge::CommandRouter& router, const std::string& plugin, const std::string& command,
                 CommandBody body);

// Wraps a decoded argument or fails the whole body with its text.
#define HALVOREN_TRY(var, expr)                                   \
    auto var##_result = (expr);                                   \
    if (!var##_result) return std::unexpected(var##_result.error()); \
    auto var = std::move(*var##_result)

}  // namespace halvoren::framework::plugins

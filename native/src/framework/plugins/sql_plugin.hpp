#pragma once
// The SQL bridge: load, execute, select and close, one connection per database in the configuration
// directory. One database's statements run in the order their calls arrived, on one strand.
#include "framework/bridge/command_router.hpp"
#include "framework/plugin.hpp"

#include <chrono>
#include <filesystem>
#include <memory>

namespace halvoren::framework::plugins {

class SqlDatabases;

class SqlPlugin : public Plugin {
public:
    // A call still running after deadline is stopped and fails.
    SqlPlugin(bridge::CommandRouter& router, std::filesystem::path directory,
              std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~SqlPlugin() override;

private:
    std::shared_ptr<SqlDatabases> databases_;
};

}  // namespace halvoren::framework::plugins

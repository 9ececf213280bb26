#pragma once
// One SQLite connection. Values are always bound as parameters; attaching other database files is
// refused. Not thread-safe: the SQL plugin runs one database's statements on one strand.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

struct sqlite3;

namespace halvoren::framework::plugins {

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class SqlConnection {
public:
    // Creates the file (and its directory) when missing.
    static std::expected<SqlConnection, std::string> open(const std::filesystem::path& file);

    SqlConnection(SqlConnection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    SqlConnection& operator=(SqlConnection&&) = delete;
    ~SqlConnection();

    // Runs every statement of the text, binding the values to each.
    std::expected<ExecuteResult, std::string> execute(const std::string& query, const nlohmann::json& values);
    // Rows as objects keyed by column name.
    std::expected<nlohmann::json, std::string> select(const std::string& query, const nlohmann::json& values);

private:
    explicit SqlConnection(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

}  // namespace halvoren::framework::plugins

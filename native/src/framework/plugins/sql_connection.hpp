#pragma once
// One SQLite connection. Values are always bound as parameters; attaching other database files is
// refused. Not thread-safe: the SQL plugin runs one database's statements on one strand.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace halvoren::framework::plugins {

class SqlStatementCache;

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class SqlConnection {
public:
    // Creates the file (and its directory) when missing.
    static std::expected<SqlConnection, std::string> open(const std::filesystem::path& file);

    SqlConnection(SqlConnection&& other) noexcept;
    SqlConnection& operator=(SqlConnection&&) = delete;
    ~SqlConnection();

    // Runs the statements of the text in order, each taking the next values; several statements
    // must take exactly the values given. Stops at the first failure.
    std::expected<ExecuteResult, std::string> execute(const std::string& query, const nlohmann::json& values);
    // Rows as objects keyed by column name.
    std::expected<nlohmann::json, std::string> select(const std::string& query, const nlohmann::json& values);

private:
    explicit SqlConnection(sqlite3* db);
    sqlite3* db_;
    std::unique_ptr<SqlStatementCache> statements_;
};

}  // namespace halvoren::framework::plugins

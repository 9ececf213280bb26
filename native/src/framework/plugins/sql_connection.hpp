#pragma once
// One SQLite connection. Values are always bound as parameters; attaching other database files, the
// functions that reach native memory, the pragmas that change the process or the file's layout and
// settings of memory or durability other than the cache's own are refused; values are bounded in
// length and each call runs under a deadline. Not thread-safe: the SQL plugin runs one database's
// statements on one strand.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace halvoren::framework::plugins {

class SqlStatementCache;

// The longest text or blob a statement may make or the statement text itself: well above anything the
// cache stores.
constexpr std::size_t sql_value_limit = 32u << 20;
// The longest LIKE or GLOB pattern, and the most steps one match may take: the product of the lengths
// of pattern and value (a 64-character pattern over 1 MiB: under a tenth of a second). instr(),
// replace() and the trims are bounded the same way.
constexpr std::size_t sql_pattern_limit = 4096;
constexpr std::uint64_t sql_pattern_match_steps = 1ull << 26;
// The most one select may answer, counted as the text it becomes.
constexpr std::size_t sql_answer_limit = 64u << 20;
// A blob answers as {"$blob": BASE64}.
constexpr const char* blob_key = "$blob";

struct ExecuteResult {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

class SqlConnection {
public:
    // Creates the file (and its directory) when missing. A call still running after deadline is
    // stopped and fails, giving its thread back.
    static std::expected<SqlConnection, std::string> open(const std::filesystem::path& file,
                                                          std::chrono::milliseconds deadline);

    SqlConnection(SqlConnection&& other) noexcept;
    SqlConnection& operator=(SqlConnection&&) = delete;
    ~SqlConnection();

    // Runs the statements of the text in order, each taking the next values; several statements
    // must take exactly the values given. Stops at the first failure.
    std::expected<ExecuteResult, std::string> execute(const std::string& query, const nlohmann::json& values);
    // Rows as objects keyed by column name. Fails beyond sql_answer_limit.
    std::expected<nlohmann::json, std::string> select(const std::string& query, const nlohmann::json& values);

private:
    SqlConnection(sqlite3* db, sqlite3* formatter, std::chrono::milliseconds deadline);
    std::expected<void, std::string> run_under_deadline(const std::function<std::expected<void, std::string>()>& work);

    sqlite3* db_;
    sqlite3* formatter_;  // runs printf() and the bounded built-ins for db_; see sql_connection.cpp
    std::unique_ptr<SqlStatementCache> statements_;
    std::chrono::milliseconds budget_;
    // Read by the progress handler, so it keeps its address when the connection moves.
    std::unique_ptr<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace halvoren::framework::plugins

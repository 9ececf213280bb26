#include "framework/plugins/sql_connection.hpp"

#include "framework/plugins/sql_statement_cache.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

namespace halvoren::framework::plugins {

namespace {
// Leaves a kept statement ready for its next use, whatever happened to it, and holding no lock.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// Pragmas that change the whole process (where temporary files go, heap limits) or how the schema
// is stored; the page's cache needs none of them.
constexpr std::array<std::string_view, 11> denied_pragmas{
    "temp_store_directory", "data_store_directory", "writable_schema", "schema_version", "soft_heap_limit",
    "hard_heap_limit", "page_size", "auto_vacuum", "encoding", "trusted_schema", "legacy_file_format"};

// Functions that hand native pointers to the caller or load code.
constexpr std::array<std::string_view, 2> denied_functions{"fts3_tokenizer", "load_extension"};

bool listed(const auto& list, const char* name) {
    if (!name) return false;
    std::string lower(name);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(list.begin(), list.end(), lower) != list.end();
}

int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_PRAGMA: return listed(denied_pragmas, first) ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_FUNCTION: return listed(denied_functions, second) ? SQLITE_DENY : SQLITE_OK;
        default: return SQLITE_OK;
    }
}

// Stops a statement once the running call's deadline has passed.
int past_deadline(void* deadline) {
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

std::string error_of(sqlite3* db) { return sqlite3_errmsg(db); }

// Binds values[first ...] to the statement's parameters in order.
std::expected<void, std::string> bind(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::json& values, std::size_t first) {
    int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 0; i < count && first + i < values.size(); ++i) {
        const auto& v = values[first + i];
        int rc;
        switch (v.type()) {
            case nlohmann::json::value_t::null: rc = sqlite3_bind_null(stmt, i + 1); break;
            case nlohmann::json::value_t::boolean: rc = sqlite3_bind_int(stmt, i + 1, v.get<bool>() ? 1 : 0); break;
            case nlohmann::json::value_t::number_integer:
            case nlohmann::json::value_t::number_unsigned: rc = sqlite3_bind_int64(stmt, i + 1, v.get<std::int64_t>()); break;
            case nlohmann::json::value_t::number_float: rc = sqlite3_bind_double(stmt, i + 1, v.get<double>()); break;
            case nlohmann::json::value_t::string: {
                const auto& s = v.get_ref<const std::string&>();
                rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            default: {
                std::string s = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        }
        if (rc != SQLITE_OK) return std::unexpected(error_of(db));
    }
    return {};
}

nlohmann::json column_value(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(stmt, i);
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
        case SQLITE_BLOB: {
            auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            return nlohmann::json(std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt, i)));
        }
        default: return nullptr;
    }
}

// True when nothing but blanks, comments and semicolons follows: the text held one statement.
bool only_blank(const char* at, const char* end) {
    while (at < end) {
        if (std::isspace(static_cast<unsigned char>(*at)) || *at == ';') ++at;
        else if (end - at >= 2 && at[0] == '-' && at[1] == '-') at = std::find(at, end, '\n');
        else if (end - at >= 2 && at[0] == '/' && at[1] == '*') {
            const char* close = std::search(at + 2, end, "*/", "*/" + 2);
            at = close == end ? end : close + 2;
        } else return false;
    }
    return true;
}

std::string count_mismatch(std::size_t parameters, std::size_t values) {
    return "the statements take " + std::to_string(parameters) + " values, " + std::to_string(values) + " were given";
}

// Runs each statement of the text in turn, stopping at the first failure; on_row sees the rows of
// every statement. The statements take the values in order, each as many as it has parameters, so
// that a whole transaction can travel in one call.
template <class OnRow>
std::expected<void, std::string> run_all(sqlite3* db, SqlStatementCache& cache, const std::string& query,
                                         const nlohmann::json& values, OnRow on_row) {
    if (!values.is_null() && !values.is_array()) return std::unexpected(std::string("values must be a list"));
    const std::size_t given = values.is_array() ? values.size() : 0;
    const char* at = query.c_str();
    const char* end = at + query.size();
    std::size_t used = 0;
    bool several = false;
    while (at < end) {
        sqlite3_stmt* stmt = nullptr;
        if (auto kept = cache.find(std::string_view(at, static_cast<std::size_t>(end - at))); kept.statement) {
            stmt = kept.statement;
            at += kept.length;
        } else {
            const char* tail = nullptr;
            if (sqlite3_prepare_v3(db, at, static_cast<int>(end - at), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK)
                return std::unexpected(error_of(db));
            if (!stmt) {  // blank or comment only
                at = tail;
                continue;
            }
            cache.keep(std::string_view(at, static_cast<std::size_t>(tail - at)), stmt);
            at = tail;
        }
        StatementReset reset{stmt};
        const auto parameters = static_cast<std::size_t>(sqlite3_bind_parameter_count(stmt));
        // One statement may leave parameters unbound (NULL); in a longer text a missing value would
        // shift every later statement's values, so nothing runs with too few.
        several = several || !only_blank(at, end);
        if (several && used + parameters > given) return std::unexpected(count_mismatch(used + parameters, given));
        if (auto bound = bind(db, stmt, values, used); !bound) return bound;
        used += parameters;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) on_row(stmt);
        if (rc != SQLITE_DONE) return std::unexpected(error_of(db));
    }
    if (several && used != given) return std::unexpected(count_mismatch(used, given));
    return {};
}
}  // namespace

std::expected<SqlConnection, std::string> SqlConnection::open(const std::filesystem::path& file,
                                                             std::chrono::milliseconds deadline) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected("could not create " + file.parent_path().string() + ": " + ec.message());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? error_of(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return std::unexpected("could not open " + file.string() + ": " + text);
    }
    // The two-argument tokenizer function reads and writes native pointers; defensive mode keeps
    // statements from corrupting the file's own structures.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return SqlConnection(db, deadline);
}

SqlConnection::SqlConnection(sqlite3* db, std::chrono::milliseconds deadline)
    : db_(db),
      statements_(std::make_unique<SqlStatementCache>()),
      budget_(deadline),
      deadline_(std::make_unique<std::chrono::steady_clock::time_point>()) {
    // Reading the clock is a system call here; every 100,000 steps keeps it out of the figures while
    // an endless statement is still stopped within milliseconds of its deadline.
    sqlite3_progress_handler(db_, 100'000, past_deadline, deadline_.get());
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      statements_(std::move(other.statements_)),
      budget_(other.budget_),
      deadline_(std::move(other.deadline_)) {}

std::expected<void, std::string> SqlConnection::run_under_deadline(const std::function<std::expected<void, std::string>()>& work) {
    *deadline_ = std::chrono::steady_clock::now() + budget_;
    auto done = work();
    if (!done && sqlite3_errcode(db_) == SQLITE_INTERRUPT && std::chrono::steady_clock::now() > *deadline_)
        return std::unexpected("the statement ran longer than " + std::to_string(budget_.count()) +
                               " ms and was stopped");
    return done;
}

SqlConnection::~SqlConnection() {
    if (statements_) statements_->clear();
    if (db_) sqlite3_close_v2(db_);
}

std::expected<ExecuteResult, std::string> SqlConnection::execute(const std::string& query, const nlohmann::json& values) {
    auto ran = run_under_deadline([&] { return run_all(db_, *statements_, query, values, [](sqlite3_stmt*) {}); });
    if (!ran) return std::unexpected(ran.error());
    return ExecuteResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

std::expected<nlohmann::json, std::string> SqlConnection::select(const std::string& query, const nlohmann::json& values) {
    auto rows = nlohmann::json::array();
    auto ran = run_under_deadline([&] {
        return run_all(db_, *statements_, query, values, [&](sqlite3_stmt* stmt) {
            nlohmann::json row = nlohmann::json::object();
            for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) row[sqlite3_column_name(stmt, i)] = column_value(stmt, i);
            rows.push_back(std::move(row));
        });
    });
    if (!ran) return std::unexpected(ran.error());
    return rows;
}

}  // namespace halvoren::framework::plugins

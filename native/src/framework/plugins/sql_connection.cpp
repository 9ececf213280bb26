#include "framework/plugins/sql_connection.hpp"

#include <sqlite3.h>

#include <memory>

namespace halvoren::framework::plugins {

namespace {
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

int refuse_attach(void*, int action, const char*, const char*, const char*, const char*) {
    return (action == SQLITE_ATTACH || action == SQLITE_DETACH) ? SQLITE_DENY : SQLITE_OK;
}

std::string error_of(sqlite3* db) { return sqlite3_errmsg(db); }

std::expected<void, std::string> bind(sqlite3* db, sqlite3_stmt* stmt, const nlohmann::json& values) {
    if (values.is_null()) return {};
    if (!values.is_array()) return std::unexpected(std::string("values must be a list"));
    int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 0; i < count && i < static_cast<int>(values.size()); ++i) {
        const auto& v = values[i];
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

// Runs each statement of the text in turn; on_row sees the rows of every statement.
template <class OnRow>
std::expected<void, std::string> run_all(sqlite3* db, const std::string& query, const nlohmann::json& values,
                                         OnRow on_row) {
    const char* at = query.c_str();
    const char* end = at + query.size();
    while (at < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &raw, &tail) != SQLITE_OK)
            return std::unexpected(error_of(db));
        Statement stmt(raw);
        at = tail;
        if (!stmt) continue;  // blank or comment only
        if (auto bound = bind(db, stmt.get(), values); !bound) return bound;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) on_row(stmt.get());
        if (rc != SQLITE_DONE) return std::unexpected(error_of(db));
    }
    return {};
}
}  // namespace

std::expected<SqlConnection, std::string> SqlConnection::open(const std::filesystem::path& file) {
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
    sqlite3_set_authorizer(db, refuse_attach, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return SqlConnection(db);
}

SqlConnection::~SqlConnection() {
    if (db_) sqlite3_close_v2(db_);
}

std::expected<ExecuteResult, std::string> SqlConnection::execute(const std::string& query, const nlohmann::json& values) {
    auto ran = run_all(db_, query, values, [](sqlite3_stmt*) {});
    if (!ran) return std::unexpected(ran.error());
    return ExecuteResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

std::expected<nlohmann::json, std::string> SqlConnection::select(const std::string& query, const nlohmann::json& values) {
    auto rows = nlohmann::json::array();
    auto ran = run_all(db_, query, values, [&](sqlite3_stmt* stmt) {
        nlohmann::json row = nlohmann::json::object();
        for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) row[sqlite3_column_name(stmt, i)] = column_value(stmt, i);
        rows.push_back(std::move(row));
    });
    if (!ran) return std::unexpected(ran.error());
    return rows;
}

}  // namespace halvoren::framework::plugins

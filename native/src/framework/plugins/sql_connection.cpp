#include "framework/plugins/sql_connection.hpp"

#include "framework/ascii_case.hpp"
#include "framework/plugins/sql_statement_cache.hpp"

#include <sqlite3.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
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
// case_sensitive_like would put SQLite's own like() back in place of the bounded one below.
constexpr std::array<std::string_view, 12> denied_pragmas{
    "temp_store_directory", "data_store_directory", "writable_schema", "schema_version", "soft_heap_limit",
    "hard_heap_limit", "page_size", "auto_vacuum", "encoding", "trusted_schema", "legacy_file_format",
    "case_sensitive_like"};

// Functions that hand native pointers to the caller or load code.
constexpr std::array<std::string_view, 2> denied_functions{"fts3_tokenizer", "load_extension"};

std::string lower(const char* text) { return ascii_lower(text ? text : ""); }

bool listed(const auto& list, const char* name) {
    return name && std::find(list.begin(), list.end(), lower(name)) != list.end();
}

// Pragmas that change how much memory a connection takes or how durable its writes are. Reading them
// is harmless; setting them is left to the cache's own choices below.
constexpr std::array<std::string_view, 5> guarded_pragmas{"mmap_size", "cache_size", "journal_mode", "locking_mode",
                                                          "synchronous"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> settings_the_cache_makes{
    {{"journal_mode", "wal"}, {"synchronous", "normal"}}};

bool pragma_allowed(const char* name, const char* argument) {
    if (listed(denied_pragmas, name)) return false;
    if (!argument || !listed(guarded_pragmas, name)) return true;
    const std::pair<std::string, std::string> setting{lower(name), lower(argument)};
    return std::ranges::any_of(settings_the_cache_makes, [&](const auto& allowed) {
        return allowed.first == setting.first && allowed.second == setting.second;
    });
}

int authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_PRAGMA: return pragma_allowed(first, second) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_FUNCTION: return listed(denied_functions, second) ? SQLITE_DENY : SQLITE_OK;
        default: return SQLITE_OK;
    }
}

// The largest width or precision in a printf() format, counting those given by arguments ("*").
long long widest_field(sqlite3_value** argv, int argc) {
    const auto* at = sqlite3_value_text(argv[0]);
    if (!at) return 0;
    int next = 1;
    long long widest = 0;
    const auto number = [&]() -> long long {
        if (*at == '*') {
            ++at;
            const long long given = next < argc ? sqlite3_value_int64(argv[next++]) : 0;
            return given < 0 ? -given : given;
        }
        long long n = 0;
        for (; *at >= '0' && *at <= '9'; ++at) n = std::min<long long>(n * 10 + (*at - '0'), 1ll << 40);
        return n;
    };
    while (*at) {
        if (*at++ != '%') continue;
        if (*at == '%') {
            ++at;
            continue;
        }
        while (*at && std::string_view("-+ #!0,").find(static_cast<char>(*at)) != std::string_view::npos) ++at;
        widest = std::max(widest, number());
        if (*at == '.') ++at, widest = std::max(widest, number());
        while (*at == 'l') ++at;
        if (*at) ++at, ++next;  // the conversion takes one argument
    }
    return widest;
}

// printf() and format() as SQLite has them, run on a connection of their own, but refusing a width or
// precision beyond the length limit first: the built-in repeats %c as often as the precision says
// inside one call, where no deadline reaches (2e9 times: 14 s).
void bounded_printf(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc > 0 && widest_field(argv, argc) > static_cast<long long>(sql_value_limit))
        return sqlite3_result_error_toobig(context);
    auto* formatter = static_cast<sqlite3*>(sqlite3_user_data(context));
    std::string query = "SELECT printf(";
    for (int i = 0; i < argc; ++i) query += i ? ",?" : "?";
    query += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(formatter, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return sqlite3_result_error(context, sqlite3_errmsg(formatter), -1);
    for (int i = 0; i < argc; ++i) sqlite3_bind_value(stmt, i + 1, argv[i]);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) sqlite3_result_value(context, sqlite3_column_value(stmt, 0));
    else if (sqlite3_errcode(formatter) == SQLITE_TOOBIG) sqlite3_result_error_toobig(context);
    else sqlite3_result_error(context, sqlite3_errmsg(formatter), -1);
    sqlite3_finalize(stmt);
}

// Stops a statement once the running call's deadline has passed.
int past_deadline(void* deadline) {
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline);
}

// Built-in functions whose one call compares its second argument at every place of its first: up to
// the product of their lengths in steps, inside one call where the progress handler never reaches (a
// 100-character LIKE pattern over a value at the length limit: 6 s; instr() of a 100 kB needle in
// 16 MiB: 27 s; trim() of 1 MiB by a 100 kB set: minutes). They run as SQLite has them, on the formatter
// connection, unless that product passes their bound; none starts once the deadline has passed.
struct BoundedBuiltin {
    const char* name;
    int arguments;
    std::uint64_t most_steps;
    const char* refusal;
};
constexpr std::array<BoundedBuiltin, 8> bounded_builtins{{
    {"like", 2, sql_pattern_match_steps, "LIKE or GLOB pattern too complex"},
    {"like", 3, sql_pattern_match_steps, "LIKE or GLOB pattern too complex"},
    {"glob", 2, sql_pattern_match_steps, "LIKE or GLOB pattern too complex"},
    {"trim", 2, sql_pattern_match_steps, "trim() refused: its arguments are too long for one call"},
    {"ltrim", 2, sql_pattern_match_steps, "ltrim() refused: its arguments are too long for one call"},
    {"rtrim", 2, sql_pattern_match_steps, "rtrim() refused: its arguments are too long for one call"},
    // These compare with memcmp, some fifty times faster a step.
    {"instr", 2, sql_pattern_match_steps << 6, "instr() refused: its arguments are too long for one call"},
    {"replace", 3, sql_pattern_match_steps << 6, "replace() refused: its arguments are too long for one call"},
}};

struct BoundedCall {
    const BoundedBuiltin* builtin;
    sqlite3* formatter;
    std::chrono::steady_clock::time_point* deadline;
};

// Binds a value without copying a text or blob, so a value at the length limit is not held twice.
std::size_t bind_in_place(sqlite3_stmt* stmt, int index, sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
            sqlite3_bind_text64(stmt, index, text, size, SQLITE_STATIC, SQLITE_UTF8);
            return size;
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_value_blob(value);
            const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
            if (blob) sqlite3_bind_blob64(stmt, index, blob, size, SQLITE_STATIC);
            else sqlite3_bind_zeroblob(stmt, index, 0);
            return size;
        }
        default: sqlite3_bind_value(stmt, index, value); return static_cast<std::size_t>(sqlite3_value_bytes(value));
    }
}

void run_bounded_builtin(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* call = static_cast<const BoundedCall*>(sqlite3_user_data(context));
    if (past_deadline(call->deadline)) return sqlite3_result_error_code(context, SQLITE_INTERRUPT);
    std::string query = std::string("SELECT ") + call->builtin->name + "(";
    for (int i = 0; i < argc; ++i) query += i ? ",?" : "?";
    query += ")";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(call->formatter, query.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return sqlite3_result_error(context, sqlite3_errmsg(call->formatter), -1);
    std::array<std::uint64_t, 3> sizes{};
    for (int i = 0; i < argc && i < 3; ++i) sizes[i] = bind_in_place(stmt, i + 1, argv[i]);
    if (sizes[0] * sizes[1] > call->builtin->most_steps) sqlite3_result_error(context, call->builtin->refusal, -1);
    else if (sqlite3_step(stmt) == SQLITE_ROW) sqlite3_result_value(context, sqlite3_column_value(stmt, 0));
    else if (sqlite3_errcode(call->formatter) == SQLITE_TOOBIG) sqlite3_result_error_toobig(context);
    else sqlite3_result_error(context, sqlite3_errmsg(call->formatter), -1);
    sqlite3_finalize(stmt);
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
            // Base64 in an object of its own: a list of numbers took about 17 bytes per byte.
            const int size = sqlite3_column_bytes(stmt, i);
            const void* data = sqlite3_column_blob(stmt, i);
            if (size == 0) return nlohmann::json{{blob_key, ""}};
            std::unique_ptr<gchar, decltype(&g_free)> text(
                g_base64_encode(static_cast<const guchar*>(data), static_cast<gsize>(size)), &g_free);
            return nlohmann::json{{blob_key, text.get()}};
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

// What a value adds to the answer, near enough to bound the memory a select takes.
std::size_t answer_bytes(sqlite3_stmt* stmt, int i) {
    constexpr std::size_t per_value = 96;  // the row object's node, key and value
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_TEXT: return per_value + static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
        case SQLITE_BLOB: return per_value + static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)) / 3 * 4 + 4;
        default: return per_value;
    }
}

std::string count_mismatch(std::size_t parameters, std::size_t values) {
    return "the statements take " + std::to_string(parameters) + " values, " + std::to_string(values) + " were given";
}

// Runs each statement of the text in turn, stopping at the first failure; on_row sees the rows of
// every statement and may stop the run with a text. The statements take the values in order, each as many as it has parameters, so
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
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            if (auto refused = on_row(stmt)) return std::unexpected(std::move(*refused));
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
    // No value, and so no function's result, grows past what the cache stores: a huge zeroblob, printf
    // width or self-doubling text fails at once instead of taking the memory and outrunning the deadline.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(sql_value_limit));
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, static_cast<int>(sql_value_limit));
    sqlite3_set_authorizer(db, authorize, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3* formatter = nullptr;
    if (sqlite3_open_v2(":memory:", &formatter, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(formatter);
        sqlite3_close(db);
        return std::unexpected("could not open " + file.string() + ": no memory for its formatter");
    }
    sqlite3_limit(formatter, SQLITE_LIMIT_LENGTH, static_cast<int>(sql_value_limit));
    for (sqlite3* connection : {db, formatter})
        sqlite3_limit(connection, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, static_cast<int>(sql_pattern_limit));
    for (const char* name : {"printf", "format"})
        sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, formatter,
                                   bounded_printf, nullptr, nullptr, nullptr);
    return SqlConnection(db, formatter, deadline);
}

SqlConnection::SqlConnection(sqlite3* db, sqlite3* formatter, std::chrono::milliseconds deadline)
    : db_(db),
      formatter_(formatter),
      statements_(std::make_unique<SqlStatementCache>()),
      budget_(deadline),
      deadline_(std::make_unique<std::chrono::steady_clock::time_point>()) {
    // Often enough that even steps on values at the length limit cannot add up past the deadline;
    // reading the monotonic clock costs nanoseconds.
    sqlite3_progress_handler(db_, 256, past_deadline, deadline_.get());
    for (const auto& builtin : bounded_builtins)
        sqlite3_create_function_v2(db_, builtin.name, builtin.arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   new BoundedCall{&builtin, formatter_, deadline_.get()}, run_bounded_builtin, nullptr,
                                   nullptr, [](void* call) { delete static_cast<BoundedCall*>(call); });
}

SqlConnection::SqlConnection(SqlConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      formatter_(std::exchange(other.formatter_, nullptr)),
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
    if (formatter_) sqlite3_close_v2(formatter_);
}

std::expected<ExecuteResult, std::string> SqlConnection::execute(const std::string& query, const nlohmann::json& values) {
    auto ran = run_under_deadline([&] {
        return run_all(db_, *statements_, query, values, [](sqlite3_stmt*) { return std::optional<std::string>(); });
    });
    if (!ran) return std::unexpected(ran.error());
    return ExecuteResult{sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

std::expected<nlohmann::json, std::string> SqlConnection::select(const std::string& query, const nlohmann::json& values) {
    auto rows = nlohmann::json::array();
    std::size_t size = 0;
    auto ran = run_under_deadline([&] {
        return run_all(db_, *statements_, query, values, [&](sqlite3_stmt* stmt) -> std::optional<std::string> {
            const int n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i) size += answer_bytes(stmt, i) + std::strlen(sqlite3_column_name(stmt, i));
            if (size > sql_answer_limit)
                return "the answer is above the limit of " + std::to_string(sql_answer_limit) + " bytes";
            nlohmann::json row = nlohmann::json::object();
            for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt, i)] = column_value(stmt, i);
            rows.push_back(std::move(row));
            return std::nullopt;
        });
    });
    if (!ran) return std::unexpected(ran.error());
    return rows;
}

}  // namespace halvoren::framework::plugins

/*
 * Registers the sql commands load, execute, select and close, and carries each call from the
 * router to the connection of one database. A handler finds or creates the database's entry, then
 * posts the work to that entry's strand on the blocking pool, where the call is answered; a call
 * refused earlier is answered by the handler itself. Opening and closing go through the same
 * strand, so they keep their place among the statements. A database must be loaded before execute
 * or select can use it.
 */
#include "framework/plugins/sql_plugin.hpp"

#include "framework/bridge/arg_reader.hpp"
#include "framework/bridge/body_file.hpp"
#include "framework/bridge/page_json.hpp"
#include "framework/plugins/command_runner.hpp"
#include "framework/plugins/sql_connection.hpp"
#include "framework/plugins/sql_database_name.hpp"
#include "framework/runtime.hpp"

#include <asio/post.hpp>
#include <asio/strand.hpp>

#include <map>
#include <mutex>
#include <optional>

namespace halvoren::framework::plugins {

using bridge::ArgReader;

// The mutex guards the map alone. What an entry holds is touched on its strand only, so slow
// statements never run under the lock.
class SqlDatabases {
public:
    SqlDatabases(std::filesystem::path directory, std::chrono::milliseconds deadline)
        : directory_(std::move(directory)), deadline_(deadline) {}

    // Held by shared_ptr: work already posted keeps its entry alive after remove() has taken it
    // out of the map.
    struct Database {
        asio::strand<asio::thread_pool::executor_type> strand{asio::make_strand(Runtime::instance().blocking())};
        // Empty until the posted opening has run, after a failed opening, and again once close has
        // reset it.
        std::optional<SqlConnection> connection;
        std::string open_error;
    };

    // Called on the thread that delivers calls, so the posting order is the arrival order.
    std::shared_ptr<Database> load(const std::string& db, const std::filesystem::path& file) {
        // The lock is held across the post, so no other caller can get the entry before its
        // opening is queued; whatever they post then runs after it.
        std::lock_guard lock(mutex_);
        auto& entry = open_[db];
        // A name already in the map is not opened again. That holds after a failed opening too:
        // the entry stays with its error, and later loads answer that error until a close removes
        // it.
        if (!entry) {
            entry = std::make_shared<Database>();
            asio::post(entry->strand, [entry, file, deadline = deadline_] {
                auto opened = SqlConnection::open(file, deadline);
                if (opened) entry->connection.emplace(std::move(*opened));
                else entry->open_error = opened.error();
            });
        }
        return entry;
    }

    std::shared_ptr<Database> find(const std::string& db) {
        std::lock_guard lock(mutex_);
        auto it = open_.find(db);
        return it == open_.end() ? nullptr : it->second;
    }

    // Without a name every entry goes. The connections are not closed here; the caller must do
    // that on each entry's strand.
    std::vector<std::shared_ptr<Database>> remove(const std::optional<std::string>& db) {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<Database>> removed;
        for (auto it = open_.begin(); it != open_.end();) {
            if (!db || it->first == *db) removed.push_back(it->second), it = open_.erase(it);
            else ++it;
        }
        return removed;
    }

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Database>> open_;
};

namespace {
using Database = SqlDatabases::Database;

// Runs work on the database's strand with its connection, answering the call from there.
template <class Work>
void on_database(const std::shared_ptr<Database>& database, Call call, Work work) {
    asio::post(database->strand, [database, call = std::move(call), work = std::move(work)] {
        // The opening was queued first, so a missing connection here means that it failed, with
        // its error kept, or that a close ran before this work.
        if (!database->connection) return call.responder.fail(database->open_error.empty() ? "database is closed" : database->open_error);
        call.responder.answer(work(*database->connection, call));
    });
}

// A null result means the call has already been answered with a failure, so the handler must
// return without answering again.
std::shared_ptr<Database> loaded(SqlDatabases& databases, const Call& call) {
    auto db = ArgReader(call).required<std::string>("db");
    if (!db) {
        call.responder.fail(db.error());
        return nullptr;
    }
    auto database = databases.find(*db);
    if (!database) call.responder.fail("database " + *db + " is not loaded");
    return database;
}

struct Statement {
    std::string query;
    nlohmann::json values;
};

// A large statement may travel as a raw body holding the JSON object {query, values}: the page's
// JSON message channel copies big texts slowly, a raw body and its answer do not go through it.
std::expected<Statement, std::string> read_statement_body(const bridge::Bytes& body) {
    auto parsed = bridge::parse_page_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed && parsed.error() == bridge::PageJsonError::TooDeep)
        return std::unexpected("the statement body " + bridge::page_json_failure(parsed.error()));
    if (!parsed || !parsed->is_object()) return std::unexpected(std::string("the statement body is not a JSON object"));
    auto query = parsed->find("query");
    if (query == parsed->end() || !query->is_string()) return std::unexpected(std::string("the statement body has no query text"));
    auto values = parsed->find("values");
    // Values may be left out, which counts as an empty array; a query that is missing or not text
    // was refused above.
    return Statement{query->get<std::string>(), values == parsed->end() ? nlohmann::json::array() : std::move(*values)};
}

// Tries the raw bytes, then a body kept in a file, then the ordinary arguments. It is called from
// work on the strand, so reading a file or parsing a large body holds a blocking thread and not
// the one that delivers calls.
std::expected<Statement, std::string> read_statement(const Call& call) {
    if (auto* body = std::get_if<bridge::Bytes>(&call.body)) return read_statement_body(*body);
    if (auto* file = std::get_if<bridge::BodyFilePtr>(&call.body)) {
        // SQLite takes the statement's text in memory.
        auto body = (*file)->read_all();
        if (!body) return std::unexpected(body.error());
        return read_statement_body(*body);
    }
    ArgReader args(call);
    auto query = args.required<std::string>("query");
    if (!query) return std::unexpected(query.error());
    auto values = args.optional<nlohmann::json>("values");
    if (!values) return std::unexpected(values.error());
    return Statement{std::move(*query), values->value_or(nlohmann::json::array())};
}
}  // namespace

SqlPlugin::SqlPlugin(bridge::CommandRouter& router, std::filesystem::path directory, std::chrono::milliseconds deadline)
    : databases_(std::make_shared<SqlDatabases>(std::move(directory), deadline)) {
    // The handlers capture this shared pointer and not the plugin, so the databases last as long
    // as any handler that refers to them.
    auto databases = databases_;
    router.add(command_name("sql", "load"), [databases](Call call) {
        auto db = ArgReader(call).required<std::string>("db");
        if (!db) return call.responder.fail(db.error());
        auto name = database_file_name(*db);
        if (!name) return call.responder.fail(name.error());
        // The map key is the whole connection string, the path only its name part:
        // "sqlite:notes.db" is the key for notes.db in the directory.
        auto database = databases->load(*db, databases->directory() / *name);
        // Queued behind the opening, this work runs only when there is a connection; otherwise
        // on_database answers with the opening's error. A successful load echoes the connection
        // string.
        on_database(database, std::move(call), [db = *db](SqlConnection&, const Call&) -> Answer { return nlohmann::json(db); });
    });
    router.add(command_name("sql", "execute"), [databases](Call call) {
        auto database = loaded(*databases, call);
        if (!database) return;
        on_database(database, std::move(call), [](SqlConnection& connection, const Call& call) -> Answer {
            auto statement = read_statement(call);
            if (!statement) return std::unexpected(statement.error());
            auto result = connection.execute(statement->query, statement->values);
            if (!result) return std::unexpected(result.error());
            // The answer is a pair in fixed order: three rows changed with last id 42 gives [3,
            // 42].
            return nlohmann::json::array({result->rows_affected, result->last_insert_id});
        });
    });
    router.add(command_name("sql", "select"), [databases](Call call) {
        auto database = loaded(*databases, call);
        if (!database) return;
        on_database(database, std::move(call), [](SqlConnection& connection, const Call& call) -> Answer {
            auto statement = read_statement(call);
            if (!statement) return std::unexpected(statement.error());
            auto rows = connection.select(statement->query, statement->values);
            if (!rows) return std::unexpected(rows.error());
            return std::move(*rows);
        });
    });
    router.add(command_name("sql", "close"), [databases](Call call) {
        auto db = ArgReader(call).optional<std::string>("db");
        if (!db) return call.responder.fail(db.error());
        // A call that names no database closes all of them.
        auto removed = databases->remove(*db);
        // With nothing removed, no task would be posted below to answer the call, so it is
        // answered here.
        if (removed.empty()) return call.responder.ok(false);
        // Closing waits behind the statements already sent to each database.
        auto remaining = std::make_shared<std::atomic<std::size_t>>(removed.size());
        // The strands may run on different threads, hence the atomic count. With three databases
        // it goes 3, 2, 1, 0, and whichever closes last gives the single answer.
        for (auto& database : removed)
            asio::post(database->strand, [database, remaining, call] {
                // Reset on the strand, so the connection is never destroyed while one of its
                // statements runs. Work that reaches the strand later finds it empty and fails as
                // closed.
                database->connection.reset();
                if (--*remaining == 0) call.responder.ok(true);
            });
    });
}

SqlPlugin::~SqlPlugin() = default;

}  // namespace halvoren::framework::plugins

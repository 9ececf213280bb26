// The SQL bridge: bound values, statement order under concurrent calls, refused files.
#include "call_harness.hpp"
#include "framework/bridge/body_file.hpp"
#include "framework/plugins/sql_connection.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

namespace halvoren::test {
namespace {

// Every test gets its own directory, router and plugin, so no test sees another's database. The
// member order matters: dir and router are declared before plugin because its construction uses
// both, and they are destroyed after it, so the directory is removed once the plugin is gone. No
// database is loaded here; a test has to load db before a statement can run.
class SqlPluginTest : public ::testing::Test {
protected:
    // TempDirectory creates dir.path but not the "config" directory below it, so a database that
    // appears there after a load shows that the plugin made the directory itself.
    SqlPluginTest() : plugin(router, dir.path / "config") {
        // A default-built expected<void> holds success, so every command passes the check and a
        // refusal seen in these tests comes from the plugin or from SQLite.
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    }

    // The answer is returned unchecked, so the caller picks value(), failure() or a plain test for
    // success. A braced list such as {"a", 42} becomes a JSON array, while a list of pairs that
    // start with a string, as in the line below, becomes an object. Without values an empty array
    // is sent.
    Answer exec(const std::string& query, Json values = Json::array()) {
        return call(router, "plugin:sql|execute", {{"db", db}, {"query", query}, {"values", values}});
    }
    Answer select(const std::string& query, Json values = Json::array()) {
        return call(router, "plugin:sql|select", {{"db", db}, {"query", query}, {"values", values}});
    }

    TempDirectory dir{"bridge-sql"};
    CommandRouter router;
    framework::plugins::SqlPlugin plugin;
    std::string db = "sqlite:halvoren_cache.db";
};

TEST_F(SqlPluginTest, LoadsTheFileInTheConfigDirectoryAndBindsValues) {
    EXPECT_EQ(value(call(router, "plugin:sql|load", {{"db", db}})), Json(db));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "config" / "halvoren_cache.db"));
    ASSERT_TRUE(exec("CREATE TABLE m (id TEXT PRIMARY KEY, body TEXT, n INTEGER, x REAL, flag INTEGER, extra TEXT)"));
    // If the value were pasted into the query text, its quote would end the literal and the rest
    // would drop the table. The body read back unchanged, and the table list at the end of the
    // test, show that it was bound.
    const std::string hostile = "x'); DROP TABLE m; --";
    // Six kinds of value go in at once. The select below shows what they turn into: true comes
    // back as the integer 1, and the object as its compact JSON text in one column.
    EXPECT_EQ(value(exec("INSERT INTO m VALUES (?, ?, ?, ?, ?, ?)", {"a", hostile, 42, 1.5, true, Json{{"k", 1}}})), Json::array({1, 1}));
    EXPECT_EQ(value(select("SELECT * FROM m WHERE id = ?", {"a"})),
              Json::array({{{"id", "a"}, {"body", hostile}, {"n", 42}, {"x", 1.5}, {"flag", 1}, {"extra", "{\"k\":1}"}}}));
    EXPECT_EQ(value(select("PRAGMA user_version")), Json::array({{{"user_version", 0}}}));
    // The list holds m and nothing else, so the hostile text did not run and the plugin keeps no
    // table of its own in the page's database.
    EXPECT_EQ(value(select("SELECT name FROM sqlite_master WHERE type = 'table'")), Json::array({{{"name", "m"}}}));
}

TEST_F(SqlPluginTest, KeepsTheOrderOfStatementsSentWithoutWaiting) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    ASSERT_TRUE(exec("CREATE TABLE log (seq INTEGER)"));
    // A transaction sent as separate calls, as the page does, with no answer awaited in between.
    std::vector<PendingAnswer> pending;
    // The lambda stores the pending answer instead of waiting for it, so the next call is sent
    // while earlier ones may still be running.
    auto send_exec = [&](const std::string& q, Json values = Json::array()) {
        pending.push_back(send(router, "plugin:sql|execute", Payload{Json{{"db", db}, {"query", q}, {"values", values}}}));
    };
    send_exec("BEGIN IMMEDIATE");
    for (int i = 0; i < 300; ++i) send_exec("INSERT INTO log VALUES (?)", {i});
    send_exec("COMMIT");
    // This is sent before any answer has been collected. Its 300 rows therefore show that the
    // select ran after the inserts that were sent ahead of it.
    auto rows = send(router, "plugin:sql|select", Payload{Json{{"db", db}, {"query", "SELECT seq FROM log ORDER BY rowid"}}});
    for (auto& p : pending) ASSERT_TRUE(p.wait());
    auto answer = value(rows.wait());
    ASSERT_EQ(answer.size(), 300u);
    // Rowids grow with each insert, so ORDER BY rowid gives the order in which the inserts ran.
    // Row i holding the value i means that none overtook another.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(answer[i]["seq"], i);
}

TEST_F(SqlPluginTest, RunsSeveralStatementsInOneCallEachWithItsOwnValues) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    ASSERT_TRUE(exec("CREATE TABLE m (id TEXT PRIMARY KEY, n INTEGER)"));
    // A whole transaction in one call: the statements take the values in order.
    EXPECT_TRUE(exec("BEGIN IMMEDIATE; INSERT INTO m VALUES (?, ?), (?, ?);\n-- the second batch\nINSERT INTO m VALUES (?, ?); "
                     "UPDATE m SET n = n + ? WHERE id = ?; COMMIT",
                     {"a", 1, "b", 2, "c';--", 3, 10, "b"}));
    // The eight values are used up from left to right: a, 1, b, 2 by the first insert, c';-- and 3
    // by the second, 10 and b by the update, which turns 2 into 12. The quote and dashes inside a
    // value, and the comment line between statements, must not shift this count.
    EXPECT_EQ(value(select("SELECT id, n FROM m ORDER BY id")),
              Json::parse(R"([{"id":"a","n":1},{"id":"b","n":12},{"id":"c';--","n":3}])"));

    struct Case {
        const char* what;
        std::string query;
        Json values;
        std::string error;
        // Counted on the same connection while the transaction may still be open, so it includes
        // rows that are not committed yet.
        int rows_before_rollback;
    };
    // Each case starts from three rows. In the first, d goes in (4 rows), a is a duplicate, and e
    // is never tried. With too few values, f goes in before g is found to lack a partner. With too
    // many, both inserts run (5 rows) and the spare 10 is noticed only at the end. In the last, j
    // alone cannot fill the first statement, so nothing is inserted. The wanted number is the sum
    // over the text, such as 2 + 2 = 4.
    const Case cases[] = {
        {"a failing statement stops the text", "BEGIN IMMEDIATE; INSERT INTO m VALUES (?, ?); INSERT INTO m VALUES (?, ?); INSERT INTO m VALUES (?, ?)",
         {"d", 4, "a", 5, "e", 6}, "UNIQUE constraint failed: m.id", 4},
        {"too few values", "BEGIN IMMEDIATE; INSERT INTO m VALUES (?, ?); INSERT INTO m VALUES (?, ?)", {"f", 7, "g"},
         "the statements take 4 values, 3 were given", 4},
        {"too many values", "BEGIN IMMEDIATE; INSERT INTO m VALUES (?, ?); INSERT INTO m VALUES (?, ?)", {"h", 8, "i", 9, 10},
         "the statements take 4 values, 5 were given", 5},
        {"too few for the first of several", "INSERT INTO m VALUES (?, ?); SELECT 1", {"j"},
         "the statements take 2 values, 1 were given", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(exec(c.query, c.values)), c.error);
        // Nothing after the failure ran; the caller then rolls back what did.
        EXPECT_EQ(value(select("SELECT count(*) AS n FROM m")), Json::array({{{"n", c.rows_before_rollback}}}));
        (void)exec("ROLLBACK");
        // Back at three rows, the cases do not depend on each other's order. The answer to
        // ROLLBACK is dropped because the last case opens no transaction and SQLite reports an
        // error for it.
        EXPECT_EQ(value(select("SELECT count(*) AS n FROM m")), Json::array({{{"n", 3}}}));
    }
    // One statement alone may still leave parameters unbound.
    EXPECT_EQ(value(select("SELECT ? AS a, ? AS b;", {"x"})), Json::parse(R"([{"a":"x","b":null}])"));
}

TEST_F(SqlPluginTest, ReusedStatementsStartClean) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    // A statement used again keeps none of its earlier values.
    EXPECT_EQ(value(select("SELECT ? AS a, ? AS b", {"x", "y"})), Json::parse(R"([{"a":"x","b":"y"}])"));
    // The text is the same as above, but with one value. If the bindings were not cleared between
    // uses, b would still be "y" here instead of null.
    EXPECT_EQ(value(select("SELECT ? AS a, ? AS b", {"z"})), Json::parse(R"([{"a":"z","b":null}])"));
    // A text that merely begins like a kept statement is a statement of its own.
    EXPECT_EQ(value(select("SELECT 1 AS n")), Json::parse(R"([{"n":1}])"));
    EXPECT_EQ(value(select("SELECT 1 AS n, 2 AS m")), Json::parse(R"([{"m":2,"n":1}])"));
    // The same statement twice in one text, then a failure half-way through a kept one.
    ASSERT_TRUE(exec("CREATE TABLE m (id TEXT PRIMARY KEY)"));
    // Both statements have identical text, so the same kept statement may serve twice in one call;
    // it has to be reset and bound anew between the two, or b would not be stored.
    ASSERT_TRUE(exec("INSERT INTO m VALUES (?);\nINSERT INTO m VALUES (?);", {"a", "b"}));
    // There is no BEGIN, so each insert commits by itself: c stays although the second insert
    // fails on a. That is why the next select lists three rows.
    EXPECT_EQ(failure(exec("INSERT INTO m VALUES (?);\nINSERT INTO m VALUES (?);", {"c", "a"})), "UNIQUE constraint failed: m.id");
    EXPECT_EQ(value(select("SELECT id FROM m ORDER BY id")), Json::parse(R"([{"id":"a"},{"id":"b"},{"id":"c"}])"));
    // Kept statements neither hold the table nor miss a change of it.
    EXPECT_EQ(value(select("SELECT * FROM m WHERE id = ?", {"a"})), Json::parse(R"([{"id":"a"}])"));
    // SELECT * was prepared when m had one column. The select after this must return the new
    // column n too, so a kept statement has to be prepared again when the schema changes.
    ASSERT_TRUE(exec("ALTER TABLE m ADD COLUMN n INTEGER"));
    EXPECT_EQ(value(select("SELECT * FROM m WHERE id = ?", {"a"})), Json::parse(R"([{"id":"a","n":null}])"));
    // SQLite refuses to drop a table while a statement is still reading it, so success here shows
    // that the selects before it were reset after their last row.
    EXPECT_TRUE(exec("DROP TABLE m"));
    EXPECT_EQ(failure(select("SELECT * FROM m WHERE id = ?", {"a"})), "no such table: m");
}

TEST_F(SqlPluginTest, TakesAStatementAsARawBody) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    // A string is sent exactly as written and other JSON is dumped first, which lets the cases
    // below send broken text. The database name travels beside the body, not in it.
    auto raw = [&](const std::string& name, const Json& body) {
        std::string text = body.is_string() ? body.get<std::string>() : body.dump();
        return send(router, "plugin:sql|" + name, Payload{Bytes(text.begin(), text.end())}, main_page_caller(), {{"db", db}}).wait();
    };
    // Text outside ASCII and a null have to survive the trip through raw bytes; the select that
    // follows finds the row by "ü" and reads its null back.
    EXPECT_EQ(value(raw("execute", {{"query", "CREATE TABLE m (id TEXT, n REAL); INSERT INTO m VALUES (?, ?), (?, ?)"},
                                    {"values", {"a", 1.5, "ü", nullptr}}})),
              Json::array({2, 2}));
    EXPECT_EQ(value(raw("select", {{"query", "SELECT id, n FROM m WHERE id = ?"}, {"values", {"ü"}}})),
              Json::parse(R"([{"id":"ü","n":null}])"));
    EXPECT_EQ(failure(raw("select", Json("[1, 2]"))), "the statement body is not a JSON object");
    EXPECT_EQ(failure(raw("select", Json("{\"values\": []}"))), "the statement body has no query text");
    // The closing brace is left out. Text that does not parse gets the same message as valid JSON
    // of the wrong shape, such as the array above.
    EXPECT_EQ(failure(raw("execute", Json("{\"query\": \"SELECT 1\""))), "the statement body is not a JSON object");
    // The object, the values array and 100,000 arrays inside it make a depth of 100,002. Reading
    // this by plain recursion could use up the stack, so it has to end in an error text instead.
    const std::string deep = R"({"query": "SELECT ?", "values": [)" + std::string(100'000, '[') + std::string(100'000, ']') + "]}";
    EXPECT_EQ(failure(raw("select", Json(deep))), "the statement body nests deeper than 256 levels");
}

TEST_F(SqlPluginTest, TakesALargeStatementFromItsFile) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    // A failure to create or fill the file is returned as the answer, so it shows up as a failed
    // expectation with its text. The file is then moved into the payload, and body must not be
    // used after that.
    auto from_file = [&](const std::string& text) {
        auto body = framework::bridge::BodyFile::create(dir.path / "bodies");
        if (!body) return Answer(std::unexpected(body.error()));
        if (auto stored = (*body)->append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); !stored)
            return Answer(std::unexpected(stored.error()));
        return send(router, "plugin:sql|select", Payload{framework::bridge::BodyFilePtr(std::move(*body))},
                    main_page_caller(), {{"db", db}}).wait();
    };
    // The whole value is compared after the round trip, so a piece lost or misplaced between file
    // and statement would show.
    const std::string long_value(300'000, 'x');
    EXPECT_EQ(value(from_file(Json{{"query", "SELECT ? AS v"}, {"values", {long_value}}}.dump())),
              Json::array({{{"v", long_value}}}));
    EXPECT_EQ(failure(from_file("[1, 2]")), "the statement body is not a JSON object");
}

TEST_F(SqlPluginTest, RefusesWhatReachesNativeMemoryOrTheWholeProcess) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    const std::string function = "not authorized to use function: ";
    // The form with one argument hands out a native pointer as a blob, and the form with two takes
    // one in. Both are refused by function name, whatever the arguments.
    EXPECT_EQ(failure(select("SELECT fts3_tokenizer('simple')")), function + "fts3_tokenizer");
    EXPECT_EQ(failure(select("SELECT fts3_tokenizer('mine', x'4141414141414141')")), function + "fts3_tokenizer");
    EXPECT_EQ(failure(select("SELECT load_extension('/tmp/x.so')")), function + "load_extension");
    // The spellings vary on purpose: mixed case, a schema prefix, and a number in place of a word
    // (0 is OFF). A check that compares the raw text would let some of these through.
    const std::vector<std::string> refused{
        "PRAGMA temp_store_directory = '/tmp'",
        "PRAGMA data_store_directory = '/tmp'",
        "PRAGMA writable_schema = ON",
        "PRAGMA Writable_Schema = ON",
        "PRAGMA schema_version = 7",
        "PRAGMA soft_heap_limit = 1",
        "PRAGMA hard_heap_limit = 1",
        "PRAGMA page_size = 512",
        "PRAGMA trusted_schema = ON",
        // Memory and durability beyond the cache's own settings.
        "PRAGMA mmap_size = 1000000000",
        "PRAGMA cache_size = -4000000",
        "PRAGMA journal_mode = MEMORY",
        "PRAGMA journal_mode = off",
        "PRAGMA main.journal_mode = DELETE",
        "PRAGMA locking_mode = EXCLUSIVE",
        "PRAGMA synchronous = OFF",
        "PRAGMA synchronous = 0",
    };
    for (const auto& statement : refused) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(failure(select(statement)), "not authorized");
    }
    // What the cache itself sets keeps working.
    EXPECT_EQ(value(select("PRAGMA journal_mode = WAL")), Json::parse(R"([{"journal_mode":"wal"}])"));
    // NORMAL is stored as 1, the number that reading the setting back gives below.
    EXPECT_TRUE(exec("PRAGMA synchronous = NORMAL"));
    EXPECT_TRUE(exec("PRAGMA user_version = 3"));
    EXPECT_EQ(value(select("PRAGMA user_version")), Json::parse(R"([{"user_version":3}])"));
    EXPECT_EQ(value(select("PRAGMA main.journal_mode = wal")), Json::parse(R"([{"journal_mode":"wal"}])"));
    // Reading a setting changes nothing.
    EXPECT_EQ(value(select("PRAGMA synchronous")), Json::parse(R"([{"synchronous":1}])"));
    EXPECT_TRUE(select("PRAGMA cache_size"));
}

TEST_F(SqlPluginTest, NoStatementGrowsAValueOrAnAnswerPastItsBound) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    const std::string too_big = "string or blob too big";
    // Built from the plugin's own constant, so the expected text follows when the limit is
    // changed.
    const std::string long_answer = "the answer is above the limit of " +
                                    std::to_string(framework::plugins::sql_answer_limit) + " bytes";
    struct Case {
        const char* query;
        std::string error;
    };
    // The first six make one value too long, straight away or by growth: the recursive text
    // doubles from 2 to 4 to 8 characters without end, and 24,000,000 hex digits become 72,000,000
    // letters. In the last two every value is small enough, but the sum is not: 8 blobs of
    // 16,000,000 bytes, or 3,000,000 short rows.
    const Case cases[] = {
        {"SELECT zeroblob(1000000000)", too_big},
        {"SELECT printf('%.*c', 2000000000, 'x')", too_big},
        {"SELECT format('%2000000000.2000000000c', 'x')", too_big},
        {"SELECT length(printf('%2000000000d', 1))", too_big},
        {"WITH RECURSIVE d(x) AS (SELECT 'ab' UNION ALL SELECT x || x FROM d) SELECT length(x) FROM d", too_big},
        {"SELECT length(replace(hex(zeroblob(12000000)), '0', 'abc'))", too_big},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 8) SELECT zeroblob(16000000) AS b FROM c",
         long_answer},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3000000) SELECT n, 'some text' AS t FROM c",
         long_answer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(failure(select(c.query)), c.error);
    }
    // printf() itself still formats as before.
    EXPECT_EQ(value(select("SELECT printf('%5.2f|%-3s|%q|%.*c|%%', 3.14159, 'a', 'it''s', 3, 'x') AS p")),
              Json::parse(R"([{"p":" 3.14|a  |it''s|xxx|%"}])"));
    // A value at the bound still fits, and the connection answers as before.
    EXPECT_EQ(value(select("SELECT length(zeroblob(?)) AS n", {framework::plugins::sql_value_limit})),
              Json::parse(R"([{"n":)" + std::to_string(framework::plugins::sql_value_limit) + "}]"));
    // The refused statements ran on this same connection, so none of them may leave it in a failed
    // state.
    EXPECT_EQ(value(select("SELECT 1 AS one")), Json::parse(R"([{"one":1}])"));
}

TEST_F(SqlPluginTest, SearchesOverLongValuesAreBoundedAndAnswerAsBefore) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    // The long text is kept in a table so that the queries below can use it without building it
    // again.
    ASSERT_TRUE(exec("CREATE TABLE v (x TEXT)"));
    // A quarter of the length limit: one letter repeated.
    ASSERT_TRUE(exec("INSERT INTO v VALUES (replace(hex(zeroblob(?)), '00', 'a'))", {framework::plugins::sql_value_limit / 4}));
    const std::string too_complex = "LIKE or GLOB pattern too complex";
    const std::string hundred = "replace(hex(zeroblob(100)), '00', 'a')";
    struct Case {
        std::string query;
        std::string error;
    };
    // In the first three, nearly every position in x matches a hundred letters before the missing
    // b fails it, so the work is about length times pattern. The next has a text of one letter and
    // is refused for its pattern of 5000. The trim() cases would stop at once, as a is not in
    // their set; they are refused by the size of the arguments, not by the work really needed.
    const Case cases[] = {
        {"SELECT x LIKE '%' || " + hundred + " || 'b' FROM v", too_complex},
        {"SELECT x GLOB '*' || " + hundred + " || 'b' FROM v", too_complex},
        {"SELECT like('%' || " + hundred + " || 'b', x, '\\') FROM v", too_complex},
        {"SELECT 'a' LIKE replace(hex(zeroblob(5000)), '00', 'a')", too_complex},
        {"PRAGMA case_sensitive_like = 1", "not authorized"},
        {"SELECT instr(x, replace(hex(zeroblob(1000)), '00', 'a') || 'b') FROM v",
         "instr() refused: its arguments are too long for one call"},
        {"SELECT length(replace(x, replace(hex(zeroblob(1000)), '00', 'a') || 'b', '')) FROM v",
         "replace() refused: its arguments are too long for one call"},
        {"SELECT length(trim(x, 'bcdefghijk')) FROM v", "trim() refused: its arguments are too long for one call"},
        {"SELECT length(rtrim(x, 'bcdefghijk')) FROM v", "rtrim() refused: its arguments are too long for one call"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(failure(select(c.query)), c.error);
    }
    // The same long x passes with a short pattern, so the bound concerns text and pattern together
    // and not long values as such.
    EXPECT_EQ(value(select("SELECT x LIKE '%b' AS m, x GLOB 'a*' AS g FROM v")), Json::parse(R"([{"m":0,"g":1}])"));
    // LIKE ignores the case of ASCII letters and GLOB does not, hence 1 and 0 for Hello. The
    // escaped underscore matches only itself, a null operand gives null, and the number 12 is
    // compared as text.
    EXPECT_EQ(value(select("SELECT 'Hello' LIKE 'h%' AS a, 'Hello' GLOB 'h*' AS b, 'a_c' LIKE 'a\\_c' ESCAPE '\\' AS c, "
                           "'abc' LIKE 'a\\_c' ESCAPE '\\' AS d, NULL LIKE 'a' AS e, 12 LIKE '1%' AS f")),
              Json::parse(R"([{"a":1,"b":0,"c":1,"d":0,"e":null,"f":1}])"));
    EXPECT_EQ(value(select("SELECT instr(x, 'ab') AS i, length(trim(x, 'a')) AS t FROM v")), Json::parse(R"([{"i":0,"t":0}])"));
    // instr() counts bytes in blobs and characters in text: 01 is the third byte, and the first l
    // in "héllo" is at 3 although é takes two bytes in UTF-8.
    EXPECT_EQ(value(select("SELECT replace('abcabc', 'b', '-') AS r, trim('xxhixx', 'x') AS t, ltrim('xxhi', 'x') AS l, "
                           "instr(x'00ff01', x'01') AS b, instr('h\u00e9llo', 'l') AS c, replace(NULL, 'a', 'b') AS n")),
              Json::parse(R"([{"r":"a-ca-c","t":"hi","l":"hi","b":3,"c":3,"n":null}])"));
}

TEST_F(SqlPluginTest, AnswersBlobsAsBase64) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    ASSERT_TRUE(exec("CREATE TABLE f (id TEXT, data BLOB)"));
    ASSERT_TRUE(exec("INSERT INTO f VALUES ('a', x'0001ff'), ('b', zeroblob(0)), ('c', 'text stays text'), ('d', NULL)"));
    // The bytes 00 01 ff split into the six-bit groups 0, 0, 7 and 63, which are A, A, H and /.
    // The wrapper depends on the stored value and not on the column type, so text in a BLOB column
    // stays text. An empty blob is still wrapped, which keeps it apart from null.
    EXPECT_EQ(value(select("SELECT id, data FROM f ORDER BY id")), Json::parse(R"([
        {"id": "a", "data": {"$blob": "AAH/"}},
        {"id": "b", "data": {"$blob": ""}},
        {"id": "c", "data": "text stays text"},
        {"id": "d", "data": null}])"));
}

TEST(SqlDeadline, AnEndlessQueryIsStoppedAndTheDatabaseAnswersAgain) {
    TempDirectory dir{"bridge-sql-deadline"};
    CommandRouter router;
    admit_all(router);
    // This test builds its own plugin because the fixture's has no short time limit; 200 ms keeps
    // the wait brief.
    framework::plugins::SqlPlugin plugin(router, dir.path, std::chrono::milliseconds(200));
    const std::string db = "sqlite:slow.db";
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    // The recursion has no end condition, and count(*) gives no row before it finishes, so no
    // limit on the answer's size can end it. Only the time limit does.
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    EXPECT_EQ(failure(call(router, "plugin:sql|select", {{"db", db}, {"query", endless}})),
              "the statement ran longer than 200 ms and was stopped");
    // The stop must end with the statement it was meant for; if it carried over, this short query
    // would fail as well.
    EXPECT_EQ(value(call(router, "plugin:sql|select", {{"db", db}, {"query", "SELECT 1 AS one"}})),
              Json::parse(R"([{"one":1}])"));
}

TEST_F(SqlPluginTest, RefusesOtherFiles) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    auto other = (dir.path / "other.db").string();
    // The file name is bound here and written into the text in the next line. Both must fail
    // alike, so the refusal cannot rest on reading the name from the statement.
    EXPECT_EQ(failure(exec("ATTACH DATABASE ? AS o", {other})), "not authorized");
    EXPECT_EQ(failure(exec("ATTACH '" + other + "' AS o")), "not authorized");
    EXPECT_FALSE(std::filesystem::exists(other));
    // Besides paths up, absolute and nested, the list has an empty name, an in-memory database, a
    // backslash, another scheme and a URI with options. The message repeats the whole name as it
    // was given.
    for (const std::string name : {"sqlite:../evil.db", "sqlite:/tmp/evil.db", "sqlite:a/b.db", "sqlite:..", "sqlite:",
                                   "sqlite::memory:", "sqlite:a\\b.db", "postgres:x", "sqlite:file:x.db?mode=rwc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure(call(router, "plugin:sql|load", {{"db", name}})), "invalid database name: " + name);
    }
}

TEST_F(SqlPluginTest, ReportsFailuresAsTexts) {
    EXPECT_EQ(failure(exec("SELECT 1")), "database " + db + " is not loaded");
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    EXPECT_EQ(failure(exec("SELEC 1")), "near \"SELEC\": syntax error");
    // Sent through call() because exec() always adds a query.
    EXPECT_EQ(failure(call(router, "plugin:sql|execute", {{"db", db}})), "command plugin:sql|execute missing required key query");
    EXPECT_EQ(value(call(router, "plugin:sql|close", {{"db", db}})), Json(true));
    // After the close the name is unknown again, with the same text as before the first load.
    EXPECT_EQ(failure(exec("SELECT 1")), "database " + db + " is not loaded");
}

}  // namespace
}  // namespace halvoren::test

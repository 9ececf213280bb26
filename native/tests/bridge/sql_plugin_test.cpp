// The SQL bridge: bound values, statement order under concurrent calls, refused files.
#include "call_harness.hpp"
#include "framework/plugins/sql_plugin.hpp"
#include "temp_directory.hpp"

#include <gtest/gtest.h>

namespace halvoren::test {
namespace {

class SqlPluginTest : public ::testing::Test {
protected:
    SqlPluginTest() : plugin(router, dir.path / "config") {
        router.set_access_check([](const Call&) { return std::expected<void, std::string>{}; });
    }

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
    const std::string hostile = "x'); DROP TABLE m; --";
    EXPECT_EQ(value(exec("INSERT INTO m VALUES (?, ?, ?, ?, ?, ?)", {"a", hostile, 42, 1.5, true, Json{{"k", 1}}})), Json::array({1, 1}));
    EXPECT_EQ(value(select("SELECT * FROM m WHERE id = ?", {"a"})),
              Json::array({{{"id", "a"}, {"body", hostile}, {"n", 42}, {"x", 1.5}, {"flag", 1}, {"extra", "{\"k\":1}"}}}));
    EXPECT_EQ(value(select("PRAGMA user_version")), Json::array({{{"user_version", 0}}}));
    EXPECT_EQ(value(select("SELECT name FROM sqlite_master WHERE type = 'table'")), Json::array({{{"name", "m"}}}));
}

TEST_F(SqlPluginTest, KeepsTheOrderOfStatementsSentWithoutWaiting) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    ASSERT_TRUE(exec("CREATE TABLE log (seq INTEGER)"));
    // A transaction sent as separate calls, as the page does, with no answer awaited in between.
    std::vector<PendingAnswer> pending;
    auto send_exec = [&](const std::string& q, Json values = Json::array()) {
        pending.push_back(send(router, "plugin:sql|execute", Payload{Json{{"db", db}, {"query", q}, {"values", values}}}));
    };
    send_exec("BEGIN IMMEDIATE");
    for (int i = 0; i < 300; ++i) send_exec("INSERT INTO log VALUES (?)", {i});
    send_exec("COMMIT");
    auto rows = send(router, "plugin:sql|select", Payload{Json{{"db", db}, {"query", "SELECT seq FROM log ORDER BY rowid"}}});
    for (auto& p : pending) ASSERT_TRUE(p.wait());
    auto answer = value(rows.wait());
    ASSERT_EQ(answer.size(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(answer[i]["seq"], i);
}

TEST_F(SqlPluginTest, RefusesOtherFiles) {
    ASSERT_TRUE(call(router, "plugin:sql|load", {{"db", db}}));
    auto other = (dir.path / "other.db").string();
    EXPECT_EQ(failure(exec("ATTACH DATABASE ? AS o", {other})), "not authorized");
    EXPECT_EQ(failure(exec("ATTACH '" + other + "' AS o")), "not authorized");
    EXPECT_FALSE(std::filesystem::exists(other));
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
    EXPECT_EQ(failure(call(router, "plugin:sql|execute", {{"db", db}})), "command plugin:sql|execute missing required key query");
    EXPECT_EQ(value(call(router, "plugin:sql|close", {{"db", db}})), Json(true));
    EXPECT_EQ(failure(exec("SELECT 1")), "database " + db + " is not loaded");
}

}  // namespace
}  // namespace halvoren::test

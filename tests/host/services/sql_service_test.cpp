/*
 * Checks the SQL service: row shapes, placeholder binding, execute results and database errors. It
 * also checks transactions held on one pooled connection and statements refused by the guard. Each
 * test preloads reader.db, built by a single migration, in a temporary folder, then sends commands
 * through call or PendingCall. ok additionally requires each answer to arrive on the test's own
 * thread. PendingCall sends as soon as it is made, so requests can be queued before any answer is
 * awaited, which the ordering and page_ended tests rely on. Lower-level tests cover the pool's
 * handling of thrown exceptions and begins_transaction.
 */
#include "platform/services/sql_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "platform/services/sql_pool.h"
#include "service_call.h"
#include "support/temp_folder.h"

namespace lumenpage::platform {
namespace {

using lumenpage::testing::call;
using lumenpage::testing::PendingCall;
using lumenpage::testing::TempFolder;
using nlohmann::json;

const char* kDb = "sqlite:reader.db";

// Every statement command carries the database name, the SQL and a values array (empty by
// default).
std::string body(const std::string& query, json values = json::array()) {
  return json{{"db", kDb}, {"query", query}, {"values", values}}.dump();
}

json ok(const lumenpage::testing::ServiceAnswer& answer) {
  EXPECT_EQ(answer.response.status, 200) << answer.response.body;
  // The answer must be delivered on the thread that sent the request, not on a pool thread.
  EXPECT_TRUE(answer.on_calling_thread);
  return json::parse(answer.response.body);
}

std::string error(const lumenpage::testing::ServiceAnswer& answer) {
  EXPECT_NE(answer.response.status, 200) << answer.response.body;
  return json::parse(answer.response.body).get<std::string>();
}

class SqlServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Migration 1 creates items, with a unique name, and tags, whose item_id cascades on delete.
    service_.add_migrations(kDb, {{1, "items",
                                   "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE, "
                                   "price REAL, note TEXT);\n"
                                   "CREATE TABLE tags (item_id INTEGER NOT NULL REFERENCES "
                                   "items(id) ON DELETE CASCADE, tag TEXT);\n",
                                   MigrationKind::Up}});
    // preload returns nullopt on success. Any message means the database could not be prepared,
    // and the test stops.
    ASSERT_EQ(service_.preload({kDb}, temp_.path() / "data"), std::nullopt);
  }
  TempFolder temp_;
  SqlService service_;
};

// Column aliases become keys, SQL NULL becomes JSON null, and non-ASCII text comes back unchanged.
TEST_F(SqlServiceTest, SelectKeysRowsByColumnOrAliasWithJsonTypes) {
  ok(call(service_, "execute",
          body("INSERT INTO items (name, price, note) VALUES ($1, $2, $3)",
               json::array({"Livro ç", 12.5, nullptr}))));
  const auto rows = ok(call(service_, "select",
                            body("SELECT id, name AS title, price, note, 7 AS seven FROM items")));
  EXPECT_EQ(rows,
            json::parse(R"([{"id":1,"title":"Livro ç","price":12.5,"note":null,"seven":7}])"));
}

TEST_F(SqlServiceTest, BindsNumberedPlaceholdersByTheirNumber) {
  const auto rows =
      ok(call(service_, "select",
              body("SELECT $2 AS b, $1 AS a, $2 || $1 AS ba", json::array({"x", "y"}))));
  // $2 binds the second value wherever it appears, so "y" precedes "x" and the concatenation is
  // "yx".
  EXPECT_EQ(rows, json::parse(R"([{"b":"y","a":"x","ba":"yx"}])"));
  // Naming a parameter that has no value is an error, not a NULL.
  EXPECT_EQ(error(call(service_, "select", body("SELECT $2 AS b", json::array({"x"})))),
            "missing value for parameter $2");
}

// execute answers [rows affected, last insert id]. Three inserted rows with ids 1 to 3 give [3,
// 3].
TEST_F(SqlServiceTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  EXPECT_EQ(
      ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('a'), ('b'), ('c')"))),
      json::array({3, 3}));
  // The last inserted id is the connection's own, and the pool may use another one.
  EXPECT_EQ(ok(call(service_, "execute",
                    body("UPDATE items SET price = 1 WHERE id > $1", json::array({1}))))[0],
            2);
  // Creating a table changes no rows, so the count is 0.
  EXPECT_EQ(ok(call(service_, "execute", body("CREATE TABLE IF NOT EXISTS other (x)")))[0], 0);
}

TEST_F(SqlServiceTest, FailingStatementRejectsWithTheDatabaseText) {
  ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('a')")));
  // The text carries SQLite's extended result code followed by its message.
  EXPECT_EQ(error(call(service_, "execute", body("INSERT INTO items (name) VALUES ('a')"))),
            "error returned from database: (code: 2067) UNIQUE constraint failed: items.name");
  EXPECT_EQ(error(call(service_, "execute", body("INSERT INTO tags VALUES (99, 't')"))),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(error(call(service_, "select", body("SELEC 1"))),
            "error returned from database: (code: 1) near \"SELEC\": syntax error");
}

TEST_F(SqlServiceTest, TransactionKeepsItsStatementsOnOneConnectionInOrder) {
  // Sent without waiting: the answers must come in the order of sending.
  std::vector<PendingCall> calls;
  // BEGIN IMMEDIATE takes the write lock, so every later write has to stay on this connection.
  calls.emplace_back(service_, "execute", body("BEGIN IMMEDIATE"));
  for (int i = 0; i < 30; ++i) {
    calls.emplace_back(
        service_, "execute",
        body("INSERT INTO items (name) VALUES ($1)", json::array({std::to_string(i)})));
  }
  // Only the transaction's own connection sees its uncommitted rows.
  calls.emplace_back(service_, "select", body("SELECT count(*) AS n FROM items"));
  calls.emplace_back(service_, "execute", body("ROLLBACK"));
  std::vector<json> answers;
  for (auto& pending : calls) answers.push_back(ok(pending.wait()));
  // Each insert affects one row and gets ids 1 to 30 in sending order. This shows the statements
  // ran in order on one connection.
  for (int i = 0; i < 30; ++i) EXPECT_EQ(answers[1 + i], json::array({1, i + 1}));
  // The count inside the transaction sees all 30 uncommitted rows.
  EXPECT_EQ(answers[31], json::parse(R"([{"n":30}])"));
  // After ROLLBACK no row remains.
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM items"))),
            json::parse(R"([{"n":0}])"));

  ok(call(service_, "execute", body("BEGIN IMMEDIATE")));
  ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('kept')")));
  ok(call(service_, "execute", body("COMMIT")));
  EXPECT_EQ(ok(call(service_, "select", body("SELECT name FROM items"))),
            json::parse(R"([{"name":"kept"}])"));
}

TEST_F(SqlServiceTest, ForeignKeysAreOnForEveryConnection) {
  ok(call(service_, "execute", body("INSERT INTO items (id, name) VALUES (1, 'a')")));
  ok(call(service_, "execute", body("INSERT INTO tags VALUES (1, 't')")));
  ok(call(service_, "execute", body("DELETE FROM items")));
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM tags"))),
            json::parse(R"([{"n":0}])"));
}

TEST_F(SqlServiceTest, LoadKeepsAnOpenTransactionAndCloseEndsThePool) {
  // Another of the page's connections loads the name while a transaction is open.
  ok(call(service_, "execute", body("BEGIN IMMEDIATE")));
  ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('a')")));
  // load answers with the database name. It must not end or reset the open transaction, since the
  // COMMIT that follows still succeeds.
  EXPECT_EQ(ok(call(service_, "load", json{{"db", kDb}}.dump())), kDb);
  ok(call(service_, "execute", body("COMMIT")));
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM items"))),
            json::parse(R"([{"n":1}])"));
  ok(call(service_, "execute", body("DELETE FROM items")));
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM items"))),
            json::parse(R"([{"n":0}])"));
  // close answers true. Afterwards the name is unknown until loaded again.
  EXPECT_EQ(ok(call(service_, "close", json{{"db", kDb}}.dump())), true);
  EXPECT_EQ(error(call(service_, "select", body("SELECT 1"))),
            "database sqlite:reader.db not loaded");
  // A name that climbs out of the data folder is refused.
  EXPECT_EQ(error(call(service_, "load", json{{"db", "sqlite:../escape.db"}}.dump())),
            "invalid database name: sqlite:../escape.db");
}

TEST_F(SqlServiceTest, AnEndedPagesTransactionIsRolledBackAfterItsQueuedStatements) {
  ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('before')")));
  // Sent by the page before it ended, still queued when it is let go of.
  std::vector<PendingCall> calls;
  calls.emplace_back(service_, "execute", body("BEGIN IMMEDIATE"));
  for (int i = 0; i < 10; ++i) {
    calls.emplace_back(
        service_, "execute",
        body("INSERT INTO items (name) VALUES ($1)", json::array({std::to_string(i)})));
  }
  // Called while all eleven requests are still waiting for their answers.
  service_.page_ended();
  // Every queued statement still runs and succeeds before the transaction is rolled back.
  for (auto& pending : calls) ok(pending.wait());
  // The next page's statements run outside the ended transaction, which left nothing behind.
  EXPECT_EQ(ok(call(service_, "select", body("SELECT name FROM items"))),
            json::parse(R"([{"name":"before"}])"));
  ok(call(service_, "execute", body("BEGIN IMMEDIATE")));
  ok(call(service_, "execute", body("INSERT INTO items (name) VALUES ('after')")));
  ok(call(service_, "execute", body("COMMIT")));
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM items"))),
            json::parse(R"([{"n":2}])"));
  // A second call with no transaction open changes nothing that was committed.
  service_.page_ended();  // with no transaction open: nothing to let go of
  EXPECT_EQ(ok(call(service_, "select", body("SELECT count(*) AS n FROM items"))),
            json::parse(R"([{"n":2}])"));
}

struct ArgumentCase {
  const char* label;
  std::string command;
  std::string body;
  std::string error;
};

class SqlArguments : public SqlServiceTest, public ::testing::WithParamInterface<ArgumentCase> {};

// A bad argument is reported by key and command, and no statement runs.
TEST_P(SqlArguments, AreCheckedBeforeAnyStatement) {
  EXPECT_EQ(error(call(service_, GetParam().command, GetParam().body)), GetParam().error);
}

// A body that does not parse is reported against the first required key, db.
INSTANTIATE_TEST_SUITE_P(
    Rows, SqlArguments,
    ::testing::Values(
        ArgumentCase{
            "missing_db", "select", R"({"query":"SELECT 1"})",
            "invalid args `db` for command `select`: command select missing required key db"},
        ArgumentCase{"missing_query", "execute", R"({"db":"sqlite:reader.db"})",
                     "invalid args `query` for command `execute`: command execute missing required "
                     "key query"},
        ArgumentCase{"values_not_a_list", "select",
                     R"({"db":"sqlite:reader.db","query":"SELECT $1","values":{"a":1}})",
                     "invalid args `values` for command `select`: invalid type: map, expected a "
                     "sequence"},
        ArgumentCase{"malformed_body", "select", R"({"db":)",
                     "invalid args `db` for command `select`: the arguments are not valid JSON"}),
    [](const auto& info) { return std::string(info.param.label); });

// Statements that would reach another file or weaken the database, each refused before it runs.
struct RefusedCase {
  const char* label;
  std::string query;  // "@" stands for the temporary folder
  // VACUUM INTO is refused when it runs, as it attaches its target.
  const char* reason = "not authorized";
};

class SqlRefusal : public SqlServiceTest, public ::testing::WithParamInterface<RefusedCase> {};

// The guard is checked by running each refused statement through both commands. Then four settings
// are read back: WAL journaling, synchronous FULL (2), foreign keys on, and a single attached
// database.
TEST_P(SqlRefusal, IsAnsweredWithTheDatabaseErrorAndChangesNothing) {
  const auto outside = temp_.path() / "outside";
  std::filesystem::create_directories(outside);
  {
    // A real database to attach, so that only the guard can make the ATTACH fail.
    SqlService other;
    ASSERT_EQ(other.preload({"sqlite:other.db"}, outside), std::nullopt);
  }
  std::string query = GetParam().query;
  // Only the first "@" is replaced; no row uses more than one.
  if (const auto at = query.find('@'); at != std::string::npos) {
    query.replace(at, 1, outside.string());
  }
  for (const char* command : {"execute", "select"}) {
    EXPECT_EQ(error(call(service_, command, body(query))),
              std::string("error returned from database: (code: 23) ") + GetParam().reason)
        << command;
  }
  // VACUUM INTO never created its target.
  EXPECT_FALSE(std::filesystem::exists(outside / "copy.db"));
  EXPECT_EQ(ok(call(service_, "select",
                    body("SELECT (SELECT journal_mode FROM pragma_journal_mode) AS journal, "
                         "(SELECT synchronous FROM pragma_synchronous) AS sync, "
                         "(SELECT foreign_keys FROM pragma_foreign_keys) AS keys, "
                         "(SELECT count(*) FROM pragma_database_list) AS files"))),
            json::parse(R"([{"journal":"wal","sync":2,"keys":1,"files":1}])"));
}

// Rows vary the spelling (quoted, upper case, schema-qualified, numeric values). The last row
// shows that a harmless first statement does not let a later one through.
INSTANTIATE_TEST_SUITE_P(
    Rows, SqlRefusal,
    ::testing::Values(RefusedCase{"attach", "ATTACH '@/other.db' AS other"},
                      RefusedCase{"attach_memory", "ATTACH ':memory:' AS scratch"},
                      RefusedCase{"vacuum_into", "VACUUM INTO '@/copy.db'", "authorization denied"},
                      RefusedCase{"synchronous_off", "PRAGMA synchronous = OFF"},
                      RefusedCase{"synchronous_normal", "PRAGMA main.synchronous = 1"},
                      RefusedCase{"journal_mode_delete", "PRAGMA journal_mode = DELETE"},
                      RefusedCase{"journal_mode_off", "PRAGMA journal_mode = 'off'"},
                      RefusedCase{"journal_mode_memory", "PRAGMA JOURNAL_MODE = memory"},
                      RefusedCase{"writable_schema", "PRAGMA writable_schema = ON"},
                      RefusedCase{"schema_version", "PRAGMA schema_version = 99"},
                      RefusedCase{"foreign_keys_off", "PRAGMA foreign_keys = OFF"},
                      RefusedCase{"ignore_checks", "PRAGMA ignore_check_constraints = 1"},
                      RefusedCase{"temp_store_directory", "PRAGMA temp_store_directory = '@'"},
                      RefusedCase{"after_a_harmless_statement",
                                  "SELECT 1; PRAGMA synchronous = OFF"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SqlServiceTest, ReadingPragmasAndKeepingTheSafeSettingsStillRun) {
  EXPECT_EQ(ok(call(service_, "select", body("PRAGMA journal_mode = WAL"))),
            json::parse(R"([{"journal_mode":"wal"}])"));
  ok(call(service_, "execute", body("PRAGMA synchronous = FULL")));
  ok(call(service_, "execute", body("PRAGMA foreign_keys = ON")));
  EXPECT_EQ(ok(call(service_, "select", body("PRAGMA schema_version"))).size(), 1u);
  EXPECT_EQ(
      ok(call(service_, "select", body("SELECT name FROM pragma_table_info('tags') ORDER BY cid"))),
      json::parse(R"([{"name":"item_id"},{"name":"tag"}])"));
  EXPECT_EQ(ok(call(service_, "select", body("PRAGMA integrity_check"))),
            json::parse(R"([{"integrity_check":"ok"}])"));
}

TEST(SqlPoolJobs, AThrownExceptionIsTheStatementsError) {
  TempFolder temp;
  // The file must open successfully before a pool is made on it.
  ASSERT_TRUE(SqlConnection::open(temp.path() / "pool.db", true));
  SqlPool pool(temp.path() / "pool.db");
  std::promise<CommandResponse> answer;
  // The job throws instead of returning a response. The pool must still answer through the
  // completion callback.
  pool.submit(
      "SELECT 1",
      [](SqlConnection&) -> CommandResponse { throw std::runtime_error("out of rows"); },
      [&](CommandResponse response) { answer.set_value(std::move(response)); });
  const auto response = answer.get_future().get();
  EXPECT_EQ(response.status, 400);
  // The thrown text follows a fixed prefix, and the status is 400.
  EXPECT_EQ(response.body, "\"the statement failed: out of rows\"");
  // The connection's thread is still there for the next statement.
  std::promise<CommandResponse> next;
  pool.submit(
      "SELECT 1", [](SqlConnection&) { return json_response("1"); },
      [&](CommandResponse response) { next.set_value(std::move(response)); });
  EXPECT_EQ(next.get_future().get().body, "1");
  // Closes the pool's connections before the temporary folder is removed.
  pool.close();
}

TEST(BeginsTransaction, SeesBeginPastBlanksAndComments) {
  EXPECT_TRUE(begins_transaction("BEGIN IMMEDIATE"));
  EXPECT_TRUE(begins_transaction("  -- restore\n begin;"));
  EXPECT_TRUE(begins_transaction("/* x */BEGIN"));
  // BEGIN must be a whole word, and BEGIN inside a string literal after another keyword does not
  // count.
  EXPECT_FALSE(begins_transaction("BEGINNING"));
  EXPECT_FALSE(begins_transaction("SELECT 'BEGIN'"));
}

}  // namespace
}  // namespace lumenpage::platform

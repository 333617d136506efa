/*
 * Runs SqlService's migrations from schema_migrations against reader.db files in temporary folders
 * and inspects the result through a direct SqlConnection. Each start builds a fresh service,
 * registers a migration list and preloads the database, returning nullopt or the refusal text.
 * Tests can therefore apply part of the list, tamper with the file or its records, and start
 * again. main points XDG_DATA_HOME at a temporary folder for the whole run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "migrations/migrations.h"
#include "platform/core/context.h"
#include "platform/services/data_paths.h"
#include "platform/services/sql_connection.h"
#include "platform/services/sql_migrator.h"
#include "platform/services/sql_service.h"
#include "support/temp_folder.h"

namespace lumenpage::migrations {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::TempFolder;
using nlohmann::json;
using platform::SchemaMigration;
using platform::SqlConnection;
using platform::SqlService;

const char* kDb = "sqlite:reader.db";

std::optional<std::string> start(const fs::path& folder, std::vector<SchemaMigration> migrations) {
  SqlService service;
  service.add_migrations(kDb, std::move(migrations));
  return service.preload({kDb}, folder);
}

// Keeps only the first count migrations, so a database can be brought up to that version and no
// further.
std::vector<SchemaMigration> first(std::size_t count) {
  auto migrations = schema_migrations();
  migrations.resize(count);
  return migrations;
}

// Uses EXPECT because ASSERT cannot return a value; gives null when the file cannot be opened.
std::unique_ptr<SqlConnection> connect(const fs::path& folder) {
  auto opened = SqlConnection::open(folder / "reader.db", false);
  EXPECT_TRUE(opened.ok());
  return opened ? std::move(opened.value()) : nullptr;
}

// The rows are dumped and parsed again into a plain json value for comparison; a failed query
// records its error and gives a null json.
json query(SqlConnection& connection, const std::string& sql, json values = json::array()) {
  auto rows = connection.select(sql, values);
  EXPECT_TRUE(rows.ok()) << rows.error();
  return rows ? json::parse(rows.value().dump()) : json();
}

// ASSERT returns only from this helper, so a failed statement marks the test failed but the caller
// carries on.
void run(SqlConnection& connection, const std::string& sql, json values = json::array()) {
  auto done = connection.execute(sql, values);
  ASSERT_TRUE(done.ok()) << done.error();
}

// $1 appears twice, so id b1 gets stored_path library/b1.epub; $2 is the file hash.
const char* kInsertBook =
    "INSERT INTO books (id, file_name, stored_path, file_hash, file_size, title, added_at) "
    "VALUES ($1, 'a.epub', 'library/' || $1 || '.epub', $2, 10, 'A', '2024-01-01T00:00:00.000Z')";

class SchemaMigrationsTest : public ::testing::Test {
 protected:
  TempFolder temp_;
  // A folder that does not exist yet, so the first start has to create it.
  fs::path folder_ = temp_.path() / "roaming" / "com.lumenpage.epubreader";
};

// The version no migration of this build has: one past the last the build found.
std::int64_t future_version() { return static_cast<std::int64_t>(schema_migrations().size()) + 1; }

TEST_F(SchemaMigrationsTest, NewFileGetsFolderWalFiveTablesFourIndexesAndARecordOfEachMigration) {
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  ASSERT_TRUE(fs::exists(folder_ / "reader.db"));
  auto db = connect(folder_);
  EXPECT_EQ(query(*db, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  // Underscore is a LIKE wildcard, hence the escape: '\_%' drops only names that begin with an
  // underscore, such as the migration records table, and the sqlite filter drops SQLite's own
  // tables.
  EXPECT_EQ(query(*db,
                  "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '\\_%' "
                  "ESCAPE '\\' AND name NOT LIKE 'sqlite%' ORDER BY name"),
            json::parse(R"([{"name":"annotations"},{"name":"bookmarks"},{"name":"books"},
                            {"name":"reading_positions"},{"name":"settings"}])"));
  // The %idx pattern keeps the schema's named indexes and leaves out SQLite's automatic ones.
  EXPECT_EQ(query(*db,
                  "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%idx' "
                  "ORDER BY name"),
            json::parse(
                R"([{"name":"annotations_book_section_idx"},{"name":"bookmarks_book_progress_idx"},
                            {"name":"books_favorite_idx"},{"name":"books_last_opened_idx"}])"));
  // Every migration needs a successful record with a 48-byte checksum and an execution_time that
  // is not negative.
  const auto records =
      query(*db, std::string("SELECT version, description, success, "
                             "length(checksum) AS size, execution_time >= 0 AS timed "
                             "FROM ") +
                     platform::kMigrationTable + " ORDER BY version");
  ASSERT_EQ(records.size(), schema_migrations().size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]["version"], i + 1);
    EXPECT_EQ(records[i]["description"], schema_migrations()[i].description);
    EXPECT_EQ(records[i]["success"], 1);
    EXPECT_EQ(records[i]["size"], 48);
    EXPECT_EQ(records[i]["timed"], 1);
  }
  auto checksum = query(*db, std::string("SELECT hex(checksum) AS c FROM ") +
                                 platform::kMigrationTable + " WHERE version = 1");
  // hex() of a 48-byte checksum is 96 characters, two per byte.
  EXPECT_EQ(checksum[0]["c"].get<std::string>().size(), 96u);
}

// installed_on and execution_time would change if a migration ran again or its record were
// rewritten, so equal rows show the second start did nothing.
TEST_F(SchemaMigrationsTest, SecondStartRunsNothingAndKeepsTheRecords) {
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  const std::string records =
      std::string("SELECT version, installed_on, execution_time FROM ") + platform::kMigrationTable;
  const auto before = query(*connect(folder_), records);
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  EXPECT_EQ(query(*connect(folder_), records), before);
}

// A book added at version 2 must survive the later migrations with is_favorite 0. bookmarks must
// exist and be empty, since the count query would fail on a missing table.
TEST_F(SchemaMigrationsTest, VersionTwoDatabaseGetsTheLaterOnesAndFavoritesZero) {
  ASSERT_EQ(start(folder_, first(2)), std::nullopt);
  run(*connect(folder_), kInsertBook, json::array({"b1", "hash-1"}));
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  auto db = connect(folder_);
  EXPECT_EQ(query(*db, "SELECT id, is_favorite FROM books"),
            json::parse(R"([{"id":"b1","is_favorite":0}])"));
  EXPECT_EQ(
      query(*db, std::string("SELECT count(*) AS n FROM ") + platform::kMigrationTable)[0]["n"],
      schema_migrations().size());
  EXPECT_EQ(query(*db, "SELECT count(*) AS n FROM bookmarks")[0]["n"], 0);
}

// registered builds the list for the second start; tamper, when set, runs on the fully migrated
// file between the two starts.
struct RefusalCase {
  const char* label;
  std::function<void(SqlConnection&)> tamper;  // on a database with every migration
  std::vector<SchemaMigration> (*registered)();
  std::string error;
};

class MigrationRefusal : public SchemaMigrationsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

std::vector<SchemaMigration> all() { return schema_migrations(); }
// Inserts a space before the first ( of migration 2, at index 1, so its text differs by one byte
// from the one applied.
std::vector<SchemaMigration> one_space_changed() {
  auto migrations = schema_migrations();
  migrations[1].sql.insert(migrations[1].sql.find('('), " ");
  return migrations;
}

// The first start applies every migration; the second must return exactly the row's error.
TEST_P(MigrationRefusal, StopsStartUpWithTheServiceError) {
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  if (GetParam().tamper) GetParam().tamper(*connect(folder_));
  EXPECT_EQ(start(folder_, GetParam().registered()), GetParam().error);
}

// unsuccessful_record marks version 3's record as failed, which the service reports as partially
// applied, naming the records table to clean.
INSTANTIATE_TEST_SUITE_P(
    Rows, MigrationRefusal,
    ::testing::Values(
        RefusalCase{"changed_text", nullptr, one_space_changed,
                    "migration 2 was previously applied but has been modified"},
        RefusalCase{"unknown_recorded_version",
                    [](SqlConnection& db) {
                      run(db,
                          std::string("INSERT INTO ") + platform::kMigrationTable +
                              " (version, description, success, checksum, execution_time) "
                              "VALUES ($1, 'future', TRUE, X'00', 1)",
                          json::array({future_version()}));
                    },
                    all,
                    "migration " + std::to_string(future_version()) +
                        " was previously applied but is missing in the resolved migrations"},
        RefusalCase{"unsuccessful_record",
                    [](SqlConnection& db) {
                      run(db, std::string("UPDATE ") + platform::kMigrationTable +
                                  " SET success = FALSE WHERE version = 3");
                    },
                    all,
                    std::string("migration 3 is partially applied; fix and remove row from ") +
                        platform::kMigrationTable + " table"}),
    [](const auto& info) { return std::string(info.param.label); });

// Version 3 is made to fail after creating an index, and the texts end in a newline, so the
// failing statement stands on its own line. The whole migration must be undone: records stay at
// version 2, none of the three names is in sqlite_master and books has no is_favorite column. The
// next start with the right list must then apply it.
TEST_F(SchemaMigrationsTest, FailedMigrationLeavesNoRecordAndNoPartialSchema) {
  ASSERT_EQ(start(folder_, first(2)), std::nullopt);
  auto broken = schema_migrations();
  // Migration 3's index is built before its statement fails.
  broken[2].sql = "CREATE INDEX IF NOT EXISTS early_idx ON books(title);\n" + broken[2].sql +
                  "SELECT no_such_function();\n";
  const auto error = start(folder_, broken);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("while executing migration 3: ")) << *error;
  auto db = connect(folder_);
  EXPECT_EQ(
      query(*db, std::string("SELECT max(version) AS v FROM ") + platform::kMigrationTable)[0]["v"],
      2);
  EXPECT_EQ(query(*db,
                  "SELECT count(*) AS n FROM sqlite_master WHERE name IN "
                  "('early_idx', 'books_favorite_idx', 'bookmarks')")[0]["n"],
            0);
  EXPECT_EQ(query(*db,
                  "SELECT count(*) AS n FROM pragma_table_info('books') "
                  "WHERE name = 'is_favorite'")[0]["n"],
            0);
  // The next start tries it again.
  EXPECT_EQ(start(folder_, schema_migrations()), std::nullopt);
}

// Two books, each with a reading position, an annotation and a bookmark; deleting b1 must remove
// its three rows and keep b2's.
TEST_F(SchemaMigrationsTest, DeletingABookCascadesToItsRows) {
  ASSERT_EQ(start(folder_, schema_migrations()), std::nullopt);
  auto db = connect(folder_);
  run(*db, kInsertBook, json::array({"b1", "h1"}));
  run(*db, kInsertBook, json::array({"b2", "h2"}));
  for (const char* id : {"b1", "b2"}) {
    run(*db,
        "INSERT INTO reading_positions (book_id, locator_json, progress, updated_at) "
        "VALUES ($1, '{}', 0.5, 't')",
        json::array({id}));
    run(*db,
        "INSERT INTO annotations (id, book_id, cfi, section_index, selected_text, color, "
        "created_at, updated_at) VALUES ($1 || 'a', $1, 'c', 0, 'x', 'pink', 't', 't')",
        json::array({id}));
    run(*db,
        "INSERT INTO bookmarks (id, book_id, cfi, progress, label, created_at, updated_at) "
        "VALUES ($1 || 'm', $1, 'c', 0.1, 'l', 't', 't')",
        json::array({id}));
  }
  run(*db, "DELETE FROM books WHERE id = 'b1'");
  for (const char* table : {"reading_positions", "annotations", "bookmarks"}) {
    EXPECT_EQ(query(*db, std::string("SELECT book_id FROM ") + table),
              json::parse(R"([{"book_id":"b2"}])"))
        << table;
  }
  // Inserting for a book that does not exist must fail, showing that foreign keys are enforced on
  // a connection from SqlConnection::open.
  auto orphan = db->execute(
      "INSERT INTO bookmarks (id, book_id, cfi, progress, label, created_at, updated_at) "
      "VALUES ('x', 'missing', 'c', 0.1, 'l', 't', 't')",
      json::array());
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error(),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
}

// Start-up's own path: the preload list of the context and the roaming folder of XDG_DATA_HOME.
TEST(SqlServiceInitialize, OpensThePreloadedNameInTheRoamingFolderOrReportsTheRefusal) {
  auto folder = platform::roaming_data_folder();
  ASSERT_TRUE(folder.ok());
  // Removed first so this run creates the database, and again at the end so later tests start
  // without it.
  fs::remove_all(folder.value());
  platform::ApplicationContext context;
  context.services_config = json::parse(R"({"sql":{"preload":["sqlite:reader.db"]}})");
  {
    SqlService service;
    service.add_migrations(kDb, schema_migrations());
    EXPECT_EQ(service.initialize(context), std::nullopt);
  }
  EXPECT_TRUE(fs::exists(folder.value() / "reader.db"));
  // A second service over the same file, with migration 2's text changed by one space, must fail
  // initialize with the refusal text.
  SqlService changed;
  changed.add_migrations(kDb, one_space_changed());
  EXPECT_EQ(changed.initialize(context),
            "migration 2 was previously applied but has been modified");
  fs::remove_all(folder.value());
}

}  // namespace
}  // namespace lumenpage::migrations

int main(int argc, char** argv) {
  // Before anything asks GLib for the data folder, which it reads once.
  static lumenpage::testing::TempFolder data_home;
  // Overwrites any inherited value so every test writes under the temporary folder; being static,
  // that folder lasts for the whole run.
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Start-up recovery against a real reader.db: the record of a committed restore is finished and
// cleared wherever the swap stood; without one, staging folders go and previous ones stay; files
// that no book row names are removed.
#include <gtest/gtest.h>

#include <functional>

#include "backup/restore_swap.h"
#include "backup/sibling_paths.h"
#include "backup_fixture.h"
#include "dispatch/restore_recovery.h"
#include "migrations/migrations.h"
#include "platform/services/sql_connection.h"
#include "platform/services/sql_migrator.h"

namespace lumenpage::dispatch {
namespace {

namespace fs = std::filesystem;
using backup::testing::read_bytes;
using backup::testing::TempFolder;
using backup::testing::write_bytes;
using nlohmann::json;

// Names in the shape a restore uses. KeepsWhatNoRestoreWouldHaveNamed shows that a suffix, a
// non-numeric field or a leading zero makes a name that recovery leaves alone.
constexpr const char* kStaging = ".library-restore-7-1-0";
constexpr const char* kAside = ".library-previous-7-1-0";

// The members initialise in declaration order, so temp must stay first: folder is derived from
// temp.path() and db_path from folder.
struct Data {
  TempFolder temp;
  fs::path folder = temp.path() / "data";
  fs::path db_path = folder / "reader.db";
  std::unique_ptr<platform::SqlConnection> db;

  Data() {
    fs::create_directories(folder);
    auto opened = platform::SqlConnection::open(db_path, true);
    EXPECT_TRUE(opened.ok());
    db = std::move(opened.value());
    // Both calls return an empty value on success. ensure_restore_journal must run before
    // record(), which writes into that journal table.
    EXPECT_FALSE(platform::apply_migrations(*db, migrations::schema_migrations()));
    EXPECT_FALSE(ensure_restore_journal(db_path));
  }
  // values are bound in order to $1, $2 and so on. ASSERT inside this helper ends only the helper,
  // not the calling test.
  void sql(const std::string& statement, json values = json::array()) {
    auto done = db->execute(statement, values);
    ASSERT_TRUE(done.ok()) << done.error();
  }
  // stored_path is built from the id in SQL, so d.book("b1") owns library/b1.epub. Only files
  // named by these rows survive recover_library. A null cover is written as SQL NULL.
  void book(const std::string& id, const char* cover = nullptr) {
    sql("INSERT INTO books (id, file_name, stored_path, file_hash, file_size, title, cover_path, "
        "added_at) VALUES ($1, 'a.epub', 'library/' || $1 || '.epub', $1, 1, 'A', $2, 'T')",
        {id, cover ? json(cover) : json()});
  }
  // The journal row that marks a committed restore; it names the staging folder relative to the
  // data folder.
  void record(const std::string& staging) {
    sql("INSERT INTO _lumenpage_restore_journal (id, staging) VALUES (1, $1)", {staging});
  }
  json records() {
    auto rows = db->select("SELECT staging FROM _lumenpage_restore_journal", json::array());
    // Dumping and re-parsing turns the select result into a plain json array that compares
    // directly against json::array() or a parsed literal.
    return json::parse(rows.value().dump());
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      // Skips the database and any file beside it whose name begins with "reader.db", so only
      // library folders are compared.
      if (!name.starts_with("reader.db")) names.push_back(name);
    }
    // Sorted because directory_iterator order is unspecified.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The library as "old" or "new": the marker file that each copy holds.
void make_library(const fs::path& path, const std::string& which) {
  fs::create_directories(path);
  write_bytes(path / "which", which);
}

struct SwapCase {
  const char* name;
  // Each setup builds the folders as a swap interrupted at that point would leave them.
  std::function<void(Data&)> setup;  // the point at which the swap was cut off
};

class RecoverCommittedRestore : public ::testing::TestWithParam<SwapCase> {};

TEST_P(RecoverCommittedRestore, EndsWithTheNewLibraryAndNoRecord) {
  Data d;
  d.record(kStaging);
  GetParam().setup(d);
  // Added after setup, so every cut-off point also shows that an unrecorded staging folder is
  // removed.
  make_library(d.folder / ".library-restore-7-0-0", "stale");  // an older, unrecorded staging

  // std::nullopt means recovery succeeded. The checks then require the new library in place, an
  // empty journal and no aside or staging folder left.
  EXPECT_EQ(complete_pending_restore(d.folder, d.db_path), std::nullopt);
  EXPECT_EQ(read_bytes(d.folder / "library" / "which"), "new");
  EXPECT_EQ(d.records(), json::array());
  EXPECT_EQ(d.entries(), std::vector<std::string>{"library"});
}

INSTANTIATE_TEST_SUITE_P(Points, RecoverCommittedRestore,
                         ::testing::Values(SwapCase{"before_the_swap",
                                                    [](Data& d) {
                                                      make_library(d.folder / "library", "old");
                                                      make_library(d.folder / kStaging, "new");
                                                    }},
                                           SwapCase{"old_library_aside",
                                                    [](Data& d) {
                                                      make_library(d.folder / kAside, "old");
                                                      make_library(d.folder / kStaging, "new");
                                                    }},
                                           SwapCase{"new_library_in_place",
                                                    [](Data& d) {
                                                      make_library(d.folder / kAside, "old");
                                                      make_library(d.folder / "library", "new");
                                                    }},
                                           SwapCase{"old_library_half_removed",
                                                    [](Data& d) {
                                                      // The aside copy has lost its marker file, so
                                                      // recovery must cope with a partly deleted previous
                                                      // library.
                                                      make_library(d.folder / kAside, "old");
                                                      fs::remove(d.folder / kAside / "which");
                                                      make_library(d.folder / "library", "new");
                                                    }},
                                           SwapCase{"no_old_library",
                                                    [](Data& d) {
                                                      // A staging folder with no library and no aside
                                                      // shows that the swap can finish from the staging
                                                      // folder alone.
                                                      make_library(d.folder / kStaging, "new");
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a journal row, every file that no book row names is removed: orphan.epub, the dotted
// temporary name, covers/b2.jpg and the library's own "which" marker. Folders such as keep-folder
// stay.
TEST(RecoverLibrary, WithoutARecordDropsStagingKeepsPreviousAndOrphanedFiles) {
  Data d;
  d.book("b1", "library/covers/b1.png");
  d.book("b2");
  make_library(d.folder / "library", "old");
  fs::create_directories(d.folder / "library" / "covers");
  for (const char* name : {"b1.epub", "b2.epub", "orphan.epub", ".b3.epub.Xa1b2c"}) {
    write_bytes(d.folder / "library" / name, "book");
  }
  write_bytes(d.folder / "library" / "covers" / "b1.png", "cover");
  write_bytes(d.folder / "library" / "covers" / "b2.jpg", "cover of a cut-off opening");
  fs::create_directories(d.folder / "library" / "keep-folder");
  make_library(d.folder / kStaging, "new");
  make_library(d.folder / kAside, "only copy?");

  EXPECT_EQ(recover_library(d.folder, d.db_path), std::nullopt);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(d.folder / "library")) {
    left.push_back(fs::relative(entry.path(), d.folder / "library").string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"b1.epub", "b2.epub", "covers", "covers/b1.png",
                                            "keep-folder"}));
  // The staging folder is gone but the previous one stays, since without a record it may hold the
  // only copy of a library.
  EXPECT_EQ(d.entries(), (std::vector<std::string>{kAside, "library"}));
}

TEST(RecoverLibrary, KeepsWhatNoRestoreWouldHaveNamed) {
  Data d;
  make_library(d.folder / "library", "old");
  const std::vector<std::string> others = {".library-restore-notes", ".library-restore-7-1-0.old",
                                           ".library-restore-x-1-0", ".library-restore-07-1-0"};
  for (const auto& name : others) make_library(d.folder / name, "not a staging folder");
  make_library(d.folder / kStaging, "new");

  EXPECT_EQ(recover_library(d.folder, d.db_path), std::nullopt);
  std::vector<std::string> expected = others;
  expected.push_back("library");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.entries(), expected);
}

// Every sibling name the swap could try for this fixed time already exists, so reserving a
// previous name fails. The old library and the journal row must both stay for a later retry.
TEST(RecoverLibrary, AFailedSwapKeepsTheRecordAndTheOldLibrary) {
  Data d;
  d.record(kStaging);
  make_library(d.folder / "library", "old");
  make_library(d.folder / kStaging, "new");
  for (int attempt = 0; attempt < backup::kSiblingAttempts; ++attempt) {
    write_bytes(d.folder / backup::sibling_name(backup::kPreviousPrefix,
                                                std::timespec{1'700'000'000, 42}, attempt),
                "taken");
  }
  // The injected clock returns the same timespec used to occupy the names, so the swap tries
  // exactly the names that are taken.
  auto failure = complete_pending_restore(d.folder, d.db_path, [] {
    return std::timespec{1'700'000'000, 42};
  });
  EXPECT_EQ(failure, "Não foi possível reservar um caminho temporário seguro.");
  EXPECT_EQ(read_bytes(d.folder / "library" / "which"), "old");
  EXPECT_EQ(d.records(), json::parse(R"([{"staging":".library-restore-7-1-0"}])"));
}

TEST(RecoverLibrary, ARecordThatNamesNoStagingFolderIsRefused) {
  Data d;
  // A record naming "../library" does not match a staging name, so recovery refuses it and leaves
  // the library untouched.
  d.record("../library");
  make_library(d.folder / "library", "old");
  EXPECT_EQ(complete_pending_restore(d.folder, d.db_path),
            "O registro da restauração pendente é inválido.");
  EXPECT_EQ(read_bytes(d.folder / "library" / "which"), "old");
}

}  // namespace
}  // namespace lumenpage::dispatch

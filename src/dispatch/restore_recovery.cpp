/*
 * Keeps a one-row journal table in reader.db that names the staging folder of a restore whose rows
 * the page has committed, and finishes that restore later. complete_pending_restore reads the
 * record, lets finish_library_restore act on it (or on its absence), and clears it only after
 * success. recover_library runs that at start-up, then deletes the regular files in library/ and
 * library/covers/ that no book row names. Each function opens its own connection to the database.
 */
#include "dispatch/restore_recovery.h"

#include <unistd.h>

#include <set>
#include <system_error>

#include "backup/restore_swap.h"
#include "library/entry_metadata.h"
#include "platform/services/sql_connection.h"

namespace lumenpage::dispatch {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::SqlConnection;

// INTEGER PRIMARY KEY together with CHECK (id = 1) allows at most one row, so the journal holds a
// single record.
const std::string kCreateJournal =
    std::string("CREATE TABLE IF NOT EXISTS ") + kRestoreJournalTable +
    " (id INTEGER PRIMARY KEY CHECK (id = 1), staging TEXT NOT NULL)";

Result<std::unique_ptr<SqlConnection>> open_existing(const fs::path& database) {
  return SqlConnection::open(database, false);
}

Result<std::optional<std::string>> read_record(SqlConnection& db) {
  auto rows = db.select(std::string("SELECT staging FROM ") + kRestoreJournalTable, json::array());
  if (!rows) return Error{rows.error()};
  if (rows.value().empty()) return std::optional<std::string>();
  const auto& staging = rows.value()[0]["staging"];
  // A staging value that is not text still counts as a record, so it is cleared once the swap
  // succeeds.
  if (!staging.is_string()) return std::optional<std::string>(std::string());
  return std::optional<std::string>(staging.get<std::string>());
}

Status clear_record(SqlConnection& db) {
  auto done = db.execute(std::string("DELETE FROM ") + kRestoreJournalTable, json::array());
  if (!done) return done.error();
  return std::nullopt;
}

// File names that the book rows give for one folder ("library/" or "library/covers/").
std::set<std::string> named_files(const json& rows, const std::string& column,
                                  std::string_view folder) {
  std::set<std::string> names;
  for (const auto& row : rows) {
    const auto& value = row[column];
    if (!value.is_string()) continue;
    const std::string& path = value.get_ref<const std::string&>();
    // Only names directly inside the folder count. With "library/", the path "library/a.epub"
    // gives "a.epub", while "library/covers/x.jpg" is left to the covers pass.
    if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos) {
      names.insert(path.substr(folder.size()));
    }
  }
  return names;
}

void remove_unnamed_files(const fs::path& folder, const std::set<std::string>& keep) {
  std::error_code error;
  // If the folder cannot be listed, or an error occurs partway through, the pass stops without
  // reporting a failure.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (keep.contains(name)) continue;
    // Only regular files: a folder or a link found here is not ours to judge.
    if (library::is_regular_file_no_follow(it->path())) ::unlink(it->path().c_str());
  }
}

Status remove_orphans(const fs::path& local_data_folder, SqlConnection& db) {
  auto rows = db.select("SELECT stored_path, cover_path FROM books", json::array());
  if (!rows) return rows.error();
  const json books = json::parse(rows.value().dump());
  const fs::path library = local_data_folder / "library";
  auto entry = library::read_metadata_no_follow(library);
  if (!entry || !library::is_safe_directory(entry.value())) return std::nullopt;
  remove_unnamed_files(library, named_files(books, "stored_path", "library/"));
  auto covers = library::read_metadata_no_follow(library / "covers");
  if (covers && library::is_safe_directory(covers.value())) {
    remove_unnamed_files(library / "covers", named_files(books, "cover_path", "library/covers/"));
  }
  return std::nullopt;
}

}  // namespace

Status ensure_restore_journal(const fs::path& database) {
  auto db = open_existing(database);
  if (!db) return db.error();
  return db.value()->run_script(kCreateJournal);
}

Status complete_pending_restore(const fs::path& local_data_folder, const fs::path& database,
                                backup::WallClock clock) {
  auto db = open_existing(database);
  if (!db) return db.error();
  // The table is created here as well, so reading the record works on a database where
  // ensure_restore_journal never ran.
  if (auto failure = db.value()->run_script(kCreateJournal)) return failure;
  auto record = read_record(*db.value());
  if (!record) return record.error();
  if (auto failure = backup::finish_library_restore(local_data_folder, record.value(), clock)) {
    return failure;
  }
  if (record.value()) return clear_record(*db.value());
  return std::nullopt;
}

Status recover_library(const fs::path& local_data_folder, const fs::path& database) {
  std::error_code error;
  if (!fs::exists(local_data_folder, error)) return std::nullopt;
  if (!fs::exists(database, error)) {
    return backup::finish_library_restore(local_data_folder, std::nullopt);
  }
  // A database that cannot be opened is left to the database service, which stops start-up
  // with its own message; nothing of the library is touched then.
  auto db = open_existing(database);
  if (!db) return std::nullopt;
  // This connection only tests that the database opens. It is closed before
  // complete_pending_restore opens its own, and a fresh one is opened afterwards for the orphan
  // pass.
  db.value().reset();
  // The swap is finished first, so the files it puts in place are judged against the rows before
  // anything is deleted.
  if (auto failure = complete_pending_restore(local_data_folder, database)) return failure;
  db = open_existing(database);
  if (!db) return db.error();
  return remove_orphans(local_data_folder, *db.value());
}

}  // namespace lumenpage::dispatch

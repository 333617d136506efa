// What keeps the library whole across a kill: the record of a restore whose rows are committed
// but whose library swap may not have happened, and the start-up pass that finishes it and drops
// library files that no row names (an import or a cover stopped between its file and its row).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backup/sibling_paths.h"
#include "base/result.h"

namespace lumenpage::dispatch {

// The host's own table in reader.db, beside the migrations table; the page writes its one row in
// the transaction that replaces the rows of a restore, and deletes it when it puts the old rows
// back.
inline constexpr const char* kRestoreJournalTable = "_lumenpage_restore_journal";

// Creates the table when it is missing.
Status ensure_restore_journal(const std::filesystem::path& database);

// Reads the record; when there is one, finishes the swap it names, then clears it. Without one it
// removes leftover staging folders. A failed swap keeps the record for the next start.
Status complete_pending_restore(const std::filesystem::path& local_data_folder,
                                const std::filesystem::path& database,
                                backup::WallClock clock = backup::system_wall_clock);

// Start-up, before the page loads: complete_pending_restore, then the removal of every regular
// file in library/ and library/covers/ that no book row names. Without a database nothing is
// removed but leftover staging folders. The failure text is for the error stream only.
Status recover_library(const std::filesystem::path& local_data_folder,
                       const std::filesystem::path& database);

}  // namespace lumenpage::dispatch

#include "backup/restore_swap.h"

#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "backup/file_io.h"
#include "library/entry_metadata.h"

namespace lumenpage::backup {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInvalidRecord = "O registro da restauração pendente é inválido.";
constexpr const char* kUnsafeCurrentLibrary = "A biblioteca atual não é um diretório seguro.";

// Old library aside, staging into its place. Until the second rename the old library is whole
// under one of the two names, and the record that lets start-up finish the swap still stands.
Status swap_in(const fs::path& fresh, const fs::path& folder, WallClock clock) {
  const fs::path library = folder / "library";
  auto current = library::read_metadata_no_follow(library);
  std::optional<fs::path> aside;
  if (current) {
    if (!library::is_safe_directory(current.value())) return kUnsafeCurrentLibrary;
    auto reserved = reserve_temporary_path(folder, kPreviousPrefix, clock);
    if (!reserved) return reserved.error();
    if (::rename(library.c_str(), reserved.value().c_str()) != 0) {
      return library::os_error_text(errno);
    }
    aside = reserved.value();
  }
  if (::rename(fresh.c_str(), library.c_str()) != 0) {
    const int error = errno;
    if (aside) ::rename(aside->c_str(), library.c_str());
    sync_directory(folder);
    return library::os_error_text(error);
  }
  // The swap is done; the names reach the disk before the caller clears the record.
  sync_directory(folder);
  return std::nullopt;
}

// Staging folders always; previous libraries only after a swap, and never while the library
// folder is missing (one of them may then be the only copy). Only the names that
// reserve_temporary_path gives; whatever process they name, since one program alone runs on the
// data folder and it has finished with every staging folder that no record names.
void remove_leftovers(const fs::path& folder, bool after_swap) {
  const bool library_exists =
      after_swap && library::read_metadata_no_follow(folder / "library").ok();
  std::error_code error;
  bool removed = false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (sibling_name_process(name, kStagingPrefix) ||
        (library_exists && sibling_name_process(name, kPreviousPrefix))) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);  // a link is removed itself, never followed
      removed = true;
    }
  }
  if (removed) sync_directory(folder);
}

}  // namespace

bool is_staging_name(std::string_view name) {
  return sibling_name_process(name, kStagingPrefix).has_value();
}

Status finish_library_restore(const fs::path& local_data_folder,
                              const std::optional<std::string>& staging, WallClock clock) {
  if (staging) {
    if (!is_staging_name(*staging)) return kInvalidRecord;
    const fs::path fresh = local_data_folder / *staging;
    if (auto entry = library::read_metadata_no_follow(fresh)) {
      if (!library::is_safe_directory(entry.value())) return kInvalidRecord;
      if (Status failure = swap_in(fresh, local_data_folder, clock)) return failure;
    }
  }
  remove_leftovers(local_data_folder, staging.has_value());
  return std::nullopt;
}

}  // namespace lumenpage::backup

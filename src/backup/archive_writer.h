// Writes a backup archive from a manifest and the library files that it names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/file_io.h"
#include "backup/manifest.h"

namespace lumenpage::backup {

// Creates `archive_path` (it must not exist) and forces it to the disk. On failure whatever was
// written stays behind for the caller to delete. `entries` must come from `manifest`.
Status write_backup_archive(const std::filesystem::path& archive_path, std::string_view manifest,
                            const ExpectedEntries& entries,
                            const std::filesystem::path& local_data_folder);

// The same into an archive file that the caller has just created.
Status write_backup_archive_to(File archive, std::string_view manifest,
                               const ExpectedEntries& entries,
                               const std::filesystem::path& local_data_folder);

// Where the file of an entry path lies: its name in the library folder or in the covers folder.
struct LibraryFileName {
  bool in_covers = false;
  std::string name;
};

// The library file of an entry path, or the "unmanaged path" error.
Result<LibraryFileName> library_file_of_entry(std::string_view entry_path);

}  // namespace lumenpage::backup

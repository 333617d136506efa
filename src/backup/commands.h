// The backup commands' work (writing a backup, inspecting one, unpacking one for a restore), given
// the local data folder that the dispatch has resolved.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "backup/sibling_paths.h"
#include "base/result.h"

namespace lumenpage::backup {

inline constexpr std::size_t kMaxManifestJsonBytes = 16'777'216;

// Writes a new archive for `manifest_json` and the library files to `destination_path`.
Status create_local_backup(const std::filesystem::path& local_data_folder,
                           std::string_view destination_path, std::string_view manifest_json,
                           WallClock clock = system_wall_clock);

// Verifies the whole archive and answers its manifest text as stored.
Result<std::string> inspect_local_backup(std::string_view source_path);

// Unpacks and verifies the files of the archive, whose manifest must still be
// `expected_manifest_json`, into a new staging folder in the data folder, forced to the disk, and
// answers that folder's name. Nothing of the library changes: finish_library_restore
// (backup/restore_swap.h) puts the folder in place once the page has committed the rows.
Result<std::string> restore_local_backup_files(const std::filesystem::path& local_data_folder,
                                               std::string_view source_path,
                                               std::string_view expected_manifest_json,
                                               WallClock clock = system_wall_clock);

}  // namespace lumenpage::backup

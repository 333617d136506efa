// The library swap of a restore, made so that it can be finished from any point after a crash.
// The page commits the backup's rows together with a record naming the staging folder; this
// swap runs after that commit, and again at start-up while such a record remains.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/sibling_paths.h"
#include "base/result.h"

namespace lumenpage::backup {

inline constexpr const char* kStagingPrefix = ".library-restore";
inline constexpr const char* kPreviousPrefix = ".library-previous";

// A name that reserve_temporary_path can give for the staging folder (sibling_name_process).
bool is_staging_name(std::string_view name);

// With `staging` (the name, in the data folder, of the staging folder of a restore whose rows are
// committed): renames the current library aside and the staging folder into its place, unless
// that has happened already (the staging folder is gone), and then removes every previous library
// folder while the library folder exists. With or without a staging name, it removes every
// leftover staging folder. A failure before the staging folder is in place leaves the old library
// where it was; removing leftovers never fails.
Status finish_library_restore(const std::filesystem::path& local_data_folder,
                              const std::optional<std::string>& staging,
                              WallClock clock = system_wall_clock);

}  // namespace lumenpage::backup

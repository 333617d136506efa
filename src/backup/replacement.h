// Puts a complete new backup file or library folder in the place of the old one, so that the
// place holds the old one or the new one at every moment, also across a crash.
#pragma once

#include <filesystem>
#include <string_view>

#include "backup/sibling_paths.h"
#include "base/result.h"

namespace lumenpage::backup {

enum class EntryKind { file, folder };

// Removes a leftover; failures are ignored.
void remove_quietly(const std::filesystem::path& path, EntryKind kind);

// `fresh` (complete and on disk) and `target` lie in `folder`. On success `fresh` stands at
// `target` and the old one is gone (or, if its removal failed, left under an `aside_prefix`
// name). On failure `fresh` is removed and `target` is as it was. The folder's entries are
// forced to the disk after each rename.
Status replace_entry(const std::filesystem::path& fresh, const std::filesystem::path& target,
                     const std::filesystem::path& folder, std::string_view aside_prefix,
                     EntryKind kind, WallClock clock);

// The fallback of replace_entry on file systems without an atomic exchange, for a `target` that
// exists: a file is renamed over the old one, which the rename drops; a folder needs the old one
// moved to `aside` first, and moved back if the new one cannot follow.
Status replace_entry_without_exchange(const std::filesystem::path& fresh,
                                      const std::filesystem::path& target,
                                      const std::filesystem::path& folder,
                                      const std::filesystem::path& aside, EntryKind kind);

}  // namespace lumenpage::backup

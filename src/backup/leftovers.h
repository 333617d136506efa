// What a backup that was cut off (the program killed, the machine losing power) leaves beside its
// destination: the temporary archive, or the old backup under either sibling name, each as large
// as a backup. The next backup into that folder removes them once the process that wrote them has
// ended; nothing else reaches them, since the user never sees a hidden name.
#pragma once

#include <sys/types.h>

#include <filesystem>

#include "library/file.h"

namespace lumenpage::backup {

inline constexpr const char* kWritingPrefix = ".lumenpage-backup-writing";
inline constexpr const char* kSetAsidePrefix = ".lumenpage-backup-previous";

// No process with this id runs. A process of any program counts as running: a file whose id
// another program has taken since stays until that process has ended too.
bool process_has_ended(pid_t pid);

// Removes from `folder` every regular file whose name sibling_name gives for one of the two
// prefixes, whose process has ended and which no one holds locked (hold_while_writing). Never
// follows a link, never removes a folder or any other name, never looks outside `folder`;
// failures are ignored.
void remove_ended_backup_files(const std::filesystem::path& folder);

// Locks the temporary archive for as long as the answer stays open, so that a backup of another
// program that shares the folder but not the process ids (another machine's, another pid
// namespace's) leaves it alone while it is written. Where the file system has no locks, the
// answer holds none and the process id alone decides.
library::File hold_while_writing(const library::File& archive);

}  // namespace lumenpage::backup

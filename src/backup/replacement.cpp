/*
 * Replaces a directory entry with a prepared one by rename, keeping one of the two at the target
 * name throughout. replace_entry tries an atomic exchange first. Where the file system refuses it,
 * replace_entry_without_exchange takes over, and move_into_empty_place handles the case where
 * nothing stands at the target. Each path forces the folder's entries to disk with sync_directory
 * after its renames and clears leftovers with remove_quietly.
 */
#include "backup/replacement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "backup/file_io.h"
#include "library/entry_metadata.h"

namespace lumenpage::backup {

namespace {

Status rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Status is an optional text, so the OS error text signals failure and nullopt signals success.
  if (::rename(from.c_str(), to.c_str()) != 0) return library::os_error_text(errno);
  return std::nullopt;
}

// Swaps the two names in one step; errno tells whether the file system cannot.
bool exchange_entries(const std::filesystem::path& a, const std::filesystem::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// These errno values mean the kernel or file system lacks RENAME_EXCHANGE, not that the paths are
// bad; any other exchange failure is final.
bool exchange_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// No old one: a rename, then the folder to the disk (undone when that fails).
Status move_into_empty_place(const std::filesystem::path& fresh,
                             const std::filesystem::path& target,
                             const std::filesystem::path& folder, EntryKind kind) {
  if (Status failure = rename_entry(fresh, target)) {
    remove_quietly(fresh, kind);
    return failure;
  }
  if (Status failure = sync_directory(folder)) {
    ::rename(target.c_str(), fresh.c_str());
    remove_quietly(fresh, kind);
    return failure;
  }
  return std::nullopt;
}

}  // namespace

void remove_quietly(const std::filesystem::path& path, EntryKind kind) {
  std::error_code ignored;
  // remove_all takes a folder with its contents; a single file needs only unlink.
  if (kind == EntryKind::folder) {
    std::filesystem::remove_all(path, ignored);
  } else {
    ::unlink(path.c_str());
  }
}

Status replace_entry_without_exchange(const std::filesystem::path& fresh,
                                      const std::filesystem::path& target,
                                      const std::filesystem::path& folder,
                                      const std::filesystem::path& aside, EntryKind kind) {
  // A plain rename replaces an existing file in one step, so no aside name is needed.
  if (kind == EntryKind::file) return move_into_empty_place(fresh, target, folder, kind);
  if (Status failure = rename_entry(target, aside)) {
    remove_quietly(fresh, kind);
    return failure;
  }
  if (Status failure = move_into_empty_place(fresh, target, folder, kind)) {
    ::rename(aside.c_str(), target.c_str());
    sync_directory(folder);
    return failure;
  }
  remove_quietly(aside, kind);
  return std::nullopt;
}

Status replace_entry(const std::filesystem::path& fresh, const std::filesystem::path& target,
                     const std::filesystem::path& folder, std::string_view aside_prefix,
                     EntryKind kind, WallClock clock) {
  struct stat info {};
  // Any stat failure, not only absence, is taken as no entry at the target.
  if (::stat(target.c_str(), &info) != 0) {
    return move_into_empty_place(fresh, target, folder, kind);
  }
  auto aside = reserve_temporary_path(folder, aside_prefix, clock);
  if (!aside) {
    remove_quietly(fresh, kind);
    return aside.error();
  }
  if (!exchange_entries(fresh, target)) {
    // errno is saved at once because later calls may change it.
    const int error = errno;
    if (exchange_unsupported(error)) {
      return replace_entry_without_exchange(fresh, target, folder, aside.value(), kind);
    }
    remove_quietly(fresh, kind);
    return library::os_error_text(error);
  }
  // The new one is in place; the old one now stands under the fresh name.
  if (Status failure = sync_directory(folder)) {
    // Only once the old one is back may the fresh name be removed.
    if (exchange_entries(fresh, target)) remove_quietly(fresh, kind);
    return failure;
  }
  // Moving the old one to the aside name first means a failed removal leaves it under an
  // aside-prefixed name; if even that rename fails, it is removed from the fresh name.
  const std::filesystem::path& old_one =
      ::rename(fresh.c_str(), aside.value().c_str()) == 0 ? aside.value() : fresh;
  remove_quietly(old_one, kind);
  sync_directory(folder);
  return std::nullopt;
}

}  // namespace lumenpage::backup

/*
 * Carries out the backup commands against the local data folder: it checks a manifest and a
 * destination, writes the archive to a temporary sibling and moves it into place, reads an archive
 * back for inspection, or unpacks one into a new staging folder. Every check runs before anything
 * is created, and each path that creates a file or folder removes it again when a later step
 * fails. create_local_backup takes its list of library files from expected_entries_from_manifest,
 * the content from write_backup_archive_to and the final move from replace_entry. A restore
 * changes nothing of the library and answers only the staging folder's name.
 */
#include "backup/commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "backup/archive_format.h"
#include "backup/archive_reader.h"
#include "backup/archive_writer.h"
#include "backup/file_io.h"
#include "backup/leftovers.h"
#include "backup/manifest.h"
#include "backup/replacement.h"
#include "backup/restore_swap.h"
#include "library/entry_metadata.h"

namespace lumenpage::backup {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWrongDestinationExtension =
    "O arquivo de destino precisa usar a extensão .lumenpage-backup.";
constexpr const char* kManifestTooLarge = "Os metadados do backup excedem o limite permitido.";
constexpr const char* kInvalidDestination = "O destino do backup é inválido.";
constexpr const char* kUnsafeDestinationFolder = "A pasta escolhida para o backup não é segura.";
constexpr const char* kUnsafeDestination = "O destino do backup não é um arquivo regular seguro.";
constexpr const char* kArchiveChanged = "O arquivo de backup mudou durante a restauração.";
constexpr const char* kUnsafeCurrentLibrary = "A biblioteca atual não é um diretório seguro.";

// With no entries nothing on disk is looked at, so a manifest without books needs no library
// folder; the check with true runs only when at least one entry is a cover.
Status check_library_folders(const fs::path& local_data_folder, const ExpectedEntries& entries) {
  if (entries.empty()) return std::nullopt;
  if (Status failure = check_safe_directory(local_data_folder, false)) return failure;
  const bool has_cover = std::any_of(entries.begin(), entries.end(),
                                     [](const auto& entry) { return entry.second.is_cover; });
  if (has_cover) return check_safe_directory(local_data_folder, true);
  return std::nullopt;
}

// The parent is read without following a link and must be a safe directory; a missing destination
// passes, since only an existing entry that is not a regular file is refused.
Status check_destination(const fs::path& destination) {
  const fs::path parent = destination.parent_path();
  // A bare name such as "x.lumenpage-backup" has an empty parent and is refused rather than taken
  // as the working folder.
  if (parent.empty()) return kInvalidDestination;
  auto folder = library::read_metadata_no_follow(parent);
  if (!folder) return folder.error();
  if (!library::is_safe_directory(folder.value())) return kUnsafeDestinationFolder;
  auto existing = library::read_metadata_no_follow(destination);
  if (existing && !library::is_regular_file(existing.value())) return kUnsafeDestination;
  return std::nullopt;
}

// The unpacked folders to the disk, so that the swap cannot outrun their content.
Status sync_staging(const fs::path& staging) {
  const fs::path covers = staging / "covers";
  struct stat info {};
  // The covers folder is synced before the staging folder holding it; when nothing stands at that
  // name, only the staging folder is synced.
  if (::lstat(covers.c_str(), &info) == 0) {
    if (Status failure = sync_directory(covers)) return failure;
  }
  return sync_directory(staging);
}

Status make_staging_folder(const fs::path& path) {
  // mkdir fails when anything already stands at the reserved name, so the folder that later gets
  // removed is always one made here.
  if (::mkdir(path.c_str(), 0777) != 0) return library::os_error_text(errno);
  return std::nullopt;
}

}  // namespace

Status create_local_backup(const fs::path& local_data_folder, std::string_view destination_path,
                           std::string_view manifest_json, WallClock clock) {
  const fs::path destination(destination_path);
  if (!has_backup_extension(destination)) return kWrongDestinationExtension;
  // The size is checked before parsing, bounding the parse to kMaxManifestJsonBytes, 16,777,216
  // bytes.
  if (manifest_json.size() > kMaxManifestJsonBytes) return kManifestTooLarge;
  auto entries = expected_entries_from_manifest(manifest_json);
  if (!entries) return entries.error();
  if (Status failure = check_library_folders(local_data_folder, entries.value())) return failure;
  if (Status failure = check_destination(destination)) return failure;

  const fs::path parent = destination.parent_path();
  // Leftovers of ended earlier backups are cleared before a new temporary name is reserved; this
  // call ignores its own failures.
  remove_ended_backup_files(parent);
  auto temporary = reserve_temporary_path(parent, kWritingPrefix, clock);
  if (!temporary) return temporary.error();
  // Created here, so that a failure removes only a file of our own.
  auto archive = create_new_file(temporary.value());
  if (!archive) return archive.error();
  // Held until the new backup stands at the destination.
  const File writing = hold_while_writing(archive.value());
  if (Status failure = write_backup_archive_to(std::move(archive.value()), manifest_json,
                                               entries.value(), local_data_folder)) {
    // The destination has not been touched yet, so removing the temporary file undoes the whole
    // attempt.
    remove_quietly(temporary.value(), EntryKind::file);
    return failure;
  }
  return replace_entry(temporary.value(), destination, parent, kSetAsidePrefix, EntryKind::file,
                       clock);
}

Result<std::string> inspect_local_backup(std::string_view source_path) {
  // No staging folder is passed, so nothing is unpacked; the answer is the stored manifest text.
  return read_backup_archive(fs::path(source_path), std::nullopt);
}

Result<std::string> restore_local_backup_files(const fs::path& local_data_folder,
                                               std::string_view source_path,
                                               std::string_view expected_manifest_json,
                                               WallClock clock) {
  std::error_code error;
  // create_directories succeeds when the folder already exists, so a first restore and a later one
  // take the same path.
  fs::create_directories(local_data_folder, error);
  if (error) return Error{library::os_error_text(error.value())};

  auto staging = reserve_temporary_path(local_data_folder, kStagingPrefix, clock);
  if (!staging) return Error{staging.error()};
  if (Status failure = make_staging_folder(staging.value())) return Error{*failure};

  auto manifest = read_backup_archive(fs::path(source_path), staging.value());
  Status failure;
  if (!manifest) {
    failure = manifest.error();
  } else if (manifest.value() != expected_manifest_json) {
    failure = kArchiveChanged;
  } else {
    failure = sync_staging(staging.value());
  }
  if (!failure) {
    // A missing library folder passes; only an existing entry that is not a safe directory stops
    // the restore.
    auto current = library::read_metadata_no_follow(local_data_folder / "library");
    if (current && !library::is_safe_directory(current.value())) failure = kUnsafeCurrentLibrary;
  }
  // The staging folder's own name reaches the disk before a record can name it.
  if (!failure) failure = sync_directory(local_data_folder);
  // The one cleanup point for every failure after the staging folder was made.
  if (failure) {
    remove_quietly(staging.value(), EntryKind::folder);
    return Error{*failure};
  }
  // Only the folder's name is answered, relative to the local data folder.
  return staging.value().filename().string();
}

}  // namespace lumenpage::backup

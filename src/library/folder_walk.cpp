/*
 * Opens, inspects and removes entries below the data folder through descriptors, with every step
 * relative to an already open folder and with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW, so links are
 * refused or acted on themselves. open_folder_below chains open_directory_at, and the File each
 * step returns is the folder used by the next step.
 */
#include "library/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace lumenpage::library {

namespace {

std::string text(std::string_view name) { return std::string(name); }

// A file or a link fails the directory open with ENOTDIR or ELOOP and is then unlinked as an entry
// itself, never followed.
Status remove_tree_at(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOTDIR && errno != ELOOP) return os_error_text(errno);
    if (::unlinkat(parent, name.c_str(), 0) != 0) return os_error_text(errno);
    return std::nullopt;
  }
  // On success fdopendir takes over fd and closedir releases it; on failure fd is closed by hand.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    return os_error_text(error);
  }
  // All names are gathered before any removal, so readdir never walks a listing that is being
  // changed.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  Status failure;
  for (const auto& child : names) {
    // After the first failure the remaining children are skipped, and this directory is left in
    // place with that failure returned.
    if (!failure) failure = remove_tree_at(::dirfd(listing), child);
  }
  ::closedir(listing);
  if (failure) return failure;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace

Result<File> open_data_folder(const std::filesystem::path& local_data_folder) {
  const int fd = ::open(local_data_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  return File(fd);
}

Result<File> open_directory_at(const File& folder, std::string_view name,
                               std::string_view unsafe_text, bool create) {
  const std::string entry = text(name);
  if (create) {
    if (::mkdirat(folder.fd(), entry.c_str(), 0777) == 0) {
      // A newly made folder's name is synced into its parent before use; an existing one (EEXIST)
      // is opened as it stands.
      if (Status failure = sync_file(folder)) return Error{*failure};
    } else if (errno != EEXIST) {
      return Error{os_error_text(errno)};
    }
  }
  // With O_NOFOLLOW a link fails (ENOTDIR or ELOOP) instead of being followed.
  const int fd =
      ::openat(folder.fd(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOTDIR && error != ELOOP) return Error{os_error_text(error)};
    // Something that is not a link stands where a folder was to be made: making it failed.
    auto entry = read_metadata_at(folder, name);
    // With create, a non-link entry in the way means mkdirat met EEXIST on something other than a
    // directory, so the answer is ENOTDIR; a link, a failed metadata read, or any case without
    // create gives unsafe_text.
    if (create && entry && !entry.value().is_link) return Error{os_error_text(ENOTDIR)};
    return Error{text(unsafe_text)};
  }
  return File(fd);
}

Result<File> open_folder_below(const std::filesystem::path& local_data_folder,
                               std::span<const std::string> components,
                               std::string_view unsafe_text, bool create) {
  auto folder = open_data_folder(local_data_folder);
  for (const auto& component : components) {
    // Stops at the first component that fails and returns its error unchanged.
    if (!folder) return folder;
    folder = open_directory_at(folder.value(), component, unsafe_text, create);
  }
  return folder;
}

Result<File> open_library_folder(const std::filesystem::path& local_data_folder, bool covers,
                                 std::string_view unsafe_text, bool create) {
  static const std::string kComponents[] = {"library", "covers"};
  // covers selects both components, "library" then "covers"; otherwise only "library".
  return open_folder_below(local_data_folder, std::span(kComponents, covers ? 2 : 1), unsafe_text,
                           create);
}

Result<File> open_entry_at(const File& folder, std::string_view name, int flags,
                           std::string_view link_text) {
  const int fd = ::openat(folder.fd(), text(name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  // Only ELOOP, which O_NOFOLLOW gives for a link as the final component, becomes link_text.
  if (fd < 0) return Error{errno == ELOOP ? text(link_text) : os_error_text(errno)};
  return File(fd);
}

Result<EntryMetadata> read_metadata_at(const File& folder, std::string_view name) {
  struct stat info {};
  if (::fstatat(folder.fd(), text(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return Error{os_error_text(errno)};
  }
  return EntryMetadata{S_ISDIR(info.st_mode), S_ISLNK(info.st_mode),
                       static_cast<std::uint64_t>(info.st_size)};
}

Status remove_entry_at(const File& folder, std::string_view name, bool recursive) {
  auto entry = read_metadata_at(folder, name);
  if (!entry) return entry.error();
  // Without following, a link to a directory is not is_directory, so it is unlinked as a file. A
  // non-recursive directory removal uses AT_REMOVEDIR, which fails unless the directory is empty.
  if (entry.value().is_directory && recursive) return remove_tree_at(folder.fd(), text(name));
  const int flags = entry.value().is_directory ? AT_REMOVEDIR : 0;
  if (::unlinkat(folder.fd(), text(name).c_str(), flags) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace lumenpage::library

/*
 * Reads an entry's type and size with lstat, so a link is reported as a link rather than as its
 * target, and turns an errno into the message text that the library's errors carry.
 */
#include "library/entry_metadata.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace lumenpage::library {

Result<EntryMetadata> read_metadata_no_follow(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return Error{os_error_text(errno)};
  EntryMetadata entry;
  entry.is_link = S_ISLNK(info.st_mode);
  entry.is_directory = S_ISDIR(info.st_mode);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  return entry;
}

bool is_regular_file_no_follow(const std::filesystem::path& path) {
  auto entry = read_metadata_no_follow(path);
  // A failed lstat, such as on a missing path, counts as not a regular file rather than as an
  // error.
  return entry.ok() && is_regular_file(entry.value());
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) +
         ")";
}

}  // namespace lumenpage::library

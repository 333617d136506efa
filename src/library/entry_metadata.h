// Metadata read without following links: the rule that keeps links out of the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace lumenpage::library {

struct EntryMetadata {
  bool is_directory = false;
  bool is_link = false;
  std::uint64_t size = 0;
};

// lstat of `path`; the error is the file-operation text (see os_error_text).
Result<EntryMetadata> read_metadata_no_follow(const std::filesystem::path& path);

// Neither a directory nor a link.
inline bool is_regular_file(const EntryMetadata& entry) {
  return !entry.is_directory && !entry.is_link;
}

// A directory that is not a link.
inline bool is_safe_directory(const EntryMetadata& entry) {
  return entry.is_directory && !entry.is_link;
}

// True when `path` can be read without following links and is a regular file.
bool is_regular_file_no_follow(const std::filesystem::path& path);

// The operating system's message for `error_number`, then " (os error N)".
std::string os_error_text(int error_number);

}  // namespace lumenpage::library

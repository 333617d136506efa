// Entries below the local data folder, reached one component at a time from the folder's own
// descriptor and never through a link: a link planted anywhere on the way is refused, not
// followed, and nothing can swap one in between a check and the use.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "library/entry_metadata.h"
#include "library/file.h"

namespace lumenpage::library {

// The data folder itself; links above it are the user's own, so this one open follows them.
Result<File> open_data_folder(const std::filesystem::path& local_data_folder);

// The directory `name` in `folder`, made first when `create` is set and it is missing (its new
// name then forced to the disk). A link, or anything but a directory, gives `unsafe_text`,
// except that with `create` a file in the way is a failure to make the folder (ENOTDIR); any
// other failure gives the operating system's text.
Result<File> open_directory_at(const File& folder, std::string_view name,
                               std::string_view unsafe_text, bool create = false);

// The data folder, then each of `components` as open_directory_at does.
Result<File> open_folder_below(const std::filesystem::path& local_data_folder,
                               std::span<const std::string> components,
                               std::string_view unsafe_text, bool create = false);

// "library" or "library/covers" below the data folder.
Result<File> open_library_folder(const std::filesystem::path& local_data_folder, bool covers,
                                 std::string_view unsafe_text, bool create = false);

// `name` in `folder` with `flags` (O_RDONLY, O_WRONLY | O_CREAT, ...), never through a link:
// a link gives `link_text`.
Result<File> open_entry_at(const File& folder, std::string_view name, int flags,
                           std::string_view link_text);

// The entry's own metadata; a link is reported, not followed.
Result<EntryMetadata> read_metadata_at(const File& folder, std::string_view name);

// `name` in `folder` and, when it is a directory, everything in it; links are removed
// themselves, never followed.
Status remove_entry_at(const File& folder, std::string_view name, bool recursive);

}  // namespace lumenpage::library

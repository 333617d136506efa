// Writing whole files without leaving partial or unsynced ones behind.
#pragma once

#include <string_view>

#include "base/result.h"
#include "library/file.h"

namespace lumenpage::library {

// Writes every byte to `fd`, going on after interrupted writes.
Status write_all(int fd, std::string_view bytes);

// Writes `bytes` under a temporary name in `folder`, forces them to the disk, renames the file
// over `name` and forces the folder: after a crash `name` is the old file or all of the new one,
// and a failed write leaves the old one and no partial file.
Status replace_file_at(const File& folder, std::string_view name, std::string_view bytes);

}  // namespace lumenpage::library

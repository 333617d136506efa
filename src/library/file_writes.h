// Writing whole files without leaving partial ones behind.
#pragma once

#include <filesystem>
#include <string_view>

#include "library/result.h"

namespace lumenpage::library {

// Writes every byte to `fd`, going on after interrupted writes.
Status write_all(int fd, std::string_view bytes);

// Writes under a temporary sibling name and renames it over `target`, so a failed write keeps
// the earlier file and leaves no partial one.
Status replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace lumenpage::library

// A library whose path to one file has a link planted in it, pointing outside the data folder at
// an identical copy of what it replaces, so that only a refusal to follow it can fail the access.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace lumenpage::testing {

enum class LinkAt { library, covers, file };

inline const char* link_position_name(LinkAt where) {
  switch (where) {
    case LinkAt::library:
      return "library";
    case LinkAt::covers:
      return "covers";
    case LinkAt::file:
      return "file";
  }
  return "";
}

// Lays out `data`/library (and library/covers when `cover`) holding `name` with `bytes`, the same
// under `outside`, then swaps the entry at `where` for a link to its outside twin.
inline void plant_link(const std::filesystem::path& data, const std::filesystem::path& outside,
                       LinkAt where, bool cover, const std::string& name, std::string_view bytes) {
  namespace fs = std::filesystem;
  const fs::path inner = cover ? fs::path("library") / "covers" : fs::path("library");
  write_bytes(data / inner / name, bytes);
  write_bytes(outside / inner / name, bytes);
  fs::create_directories(data / "library" / "covers");
  fs::create_directories(outside / "library" / "covers");
  const fs::path replaced = where == LinkAt::library  ? fs::path("library")
                            : where == LinkAt::covers ? fs::path("library") / "covers"
                                                      : inner / name;
  fs::remove_all(data / replaced);
  if (where == LinkAt::file) {
    fs::create_symlink(outside / replaced, data / replaced);
  } else {
    fs::create_directory_symlink(outside / replaced, data / replaced);
  }
}

}  // namespace lumenpage::testing

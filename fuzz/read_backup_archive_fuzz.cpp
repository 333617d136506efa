// Any bytes as a backup file: the reader must refuse or accept them without a fault, and an
// accepted archive must have unpacked exactly its expected entries.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backup/archive_reader.h"
#include "backup/manifest.h"

namespace fs = std::filesystem;

namespace {

struct Workspace {
  fs::path folder;
  fs::path archive;
  Workspace() {
    // Memory-backed when possible: the reader forces each unpacked file to the disk.
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "lumenpage-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    archive = folder / "input.lumenpage-backup";
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

std::size_t count_files(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Workspace workspace;
  FILE* out = std::fopen(workspace.archive.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  // The reader creates the folder when it unpacks the first entry.
  const fs::path staging = workspace.folder / "staging";
  auto manifest = lumenpage::backup::read_backup_archive(workspace.archive, staging);
  if (manifest.ok()) {
    auto entries = lumenpage::backup::expected_entries_from_manifest(manifest.value());
    const std::size_t unpacked = fs::exists(staging) ? count_files(staging) : 0;
    if (!entries.ok() || unpacked != entries.value().size()) std::abort();
    auto again = lumenpage::backup::read_backup_archive(workspace.archive, std::nullopt);
    if (!again.ok() || again.value() != manifest.value()) std::abort();
  } else if (manifest.error().empty()) {
    std::abort();
  }
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  return 0;
}

// The host's own reading of a backup manifest: the few fields that decide which library files an
// archive must hold, and the map of those files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumenpage::backup {

struct BackupBookSummary {
  std::string id;
  std::string stored_path;
  std::string file_hash;
  std::uint64_t file_size = 0;
  std::optional<std::string> cover_path;
};

struct BackupDataSummary {
  std::vector<BackupBookSummary> books;
};

struct BackupManifestSummary {
  std::string format;
  std::uint32_t version = 0;
  BackupDataSummary data;
};

struct ExpectedBackupEntry {
  std::optional<std::uint64_t> expected_size;
  std::optional<std::array<std::uint8_t, 32>> expected_sha256;
  bool is_cover = false;
};

// Relative path ("library/<id>.epub", "library/covers/<id>.<ext>") to entry, ascending by bytes.
using ExpectedEntries = std::map<std::string, ExpectedBackupEntry>;

inline constexpr std::size_t kMaxBackupBooks = 10'000;
inline constexpr std::uint64_t kMaxBookBytes = 8'589'934'592;  // 8 GiB

// Records as JSON objects (any key order, unknown keys skipped, known keys once) or as arrays of
// their fields in order; the error text is for diagnostics only.
Result<BackupManifestSummary> parse_manifest_json(std::string_view text);

Result<ExpectedEntries> expected_entries_from_manifest(std::string_view manifest_json);

}  // namespace lumenpage::backup

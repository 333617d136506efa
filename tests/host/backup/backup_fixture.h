// Real temporary folders, small libraries and hand-built archives for the backup tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace lumenpage::backup::testing {

namespace fs = std::filesystem;

using lumenpage::testing::read_bytes;
using lumenpage::testing::TempFolder;
using lumenpage::testing::write_bytes;
std::string sha256_hex(const std::string& bytes);
std::string sha256_raw(const std::string& bytes);

// Bytes that pass the content checks: "PK\3\4" then filler; a PNG or JPEG signature then filler.
std::string epub_bytes(std::size_t size, char fill = 'e');
std::string png_bytes(std::size_t size, char fill = 'p');
std::string jpeg_bytes(std::size_t size, char fill = 'j');

struct Book {
  std::string id;
  std::string content;
  std::optional<std::string> cover_extension;  // as written in the manifest
  std::string cover;
  bool operator==(const Book&) const = default;
};

// The id "<c>0000000-0000-4000-8000-00000000000<n>" style ids: `prefix` then a valid remainder.
std::string book_id(const std::string& prefix, int n = 0);

// A manifest as the page writes it (with rows the host skips).
std::string manifest_for(const std::vector<Book>& books);
// The books and covers under `data_folder`/library.
void write_library(const fs::path& data_folder, const std::vector<Book>& books);

// One archive entry, written field by field so tests can break any of them.
struct RawEntry {
  std::string path;
  std::string content;
  std::optional<std::uint64_t> size;  // default: content size
  std::optional<std::string> digest;  // default: SHA-256 of content (32 raw bytes)
};

std::string raw_archive(const std::string& manifest, const std::vector<RawEntry>& entries,
                        std::optional<std::uint32_t> count = std::nullopt);

// The entries that a correct archive of `books` holds, in the writer's order.
std::vector<RawEntry> entries_for(const std::vector<Book>& books);

// Names in `folder` that begin with a prefix of the temporary names backups and restores write.
std::vector<std::string> leftovers(const fs::path& folder);

// With LUMENPAGE_FUZZ_SEEDS set, keeps `bytes` (up to 256 KiB) as a fuzzing seed in its
// subfolder `kind` ("archive" or "manifest").
void save_fuzz_seed(const std::string& kind, const std::string& bytes);

// Every regular file below `folder` with its bytes, keyed by relative path.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder);

}  // namespace lumenpage::backup::testing

/*
 * Builds reference data for the backup tests. It provides deterministic contents that begin with
 * their format signatures, UUID-shaped ids, manifests matching those books, and raw_archive's
 * byte-exact archive encoding that the writer's output is compared against. Entries are sorted by
 * path in entries_for and hashed with OpenSSL's SHA-256. Other helpers lay books out on disk, list
 * leftover working folders, snapshot a folder for comparison and, when the environment asks, save
 * fuzz seeds.
 */
#include "backup_fixture.h"

#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace lumenpage::backup::testing {

// Raw 32-byte SHA-256 from OpenSSL's one-shot EVP_Digest, the form stored in archive entries.
std::string sha256_raw(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

// Lower-case hex of the digest, 64 characters, the form manifest_for writes into fileHash.
std::string sha256_hex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : sha256_raw(bytes)) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

// The signature comes first and resize cuts it for sizes under 4, so epub_bytes(3) is "PK\x03" and
// epub_bytes(0) is empty. png_bytes and jpeg_bytes follow the same rule with their 8- and 3-byte
// signatures.
std::string epub_bytes(std::size_t size, char fill) {
  std::string bytes = std::string("PK\x03\x04", 4) + std::string(size > 4 ? size - 4 : 0, fill);
  bytes.resize(size);
  return bytes;
}

std::string png_bytes(std::size_t size, char fill) {
  std::string bytes =
      std::string("\x89PNG\r\n\x1a\n", 8) + std::string(size > 8 ? size - 8 : 0, fill);
  bytes.resize(size);
  return bytes;
}

std::string jpeg_bytes(std::size_t size, char fill) {
  std::string bytes = std::string("\xFF\xD8\xFF", 3) + std::string(size > 3 ? size - 3 : 0, fill);
  bytes.resize(size);
  return bytes;
}

// The prefix overwrites the start and the decimal n overwrites the end of a fixed template, e.g.
// book_id("a", 7) gives "a0000000-0000-4000-8000-000000000007".
std::string book_id(const std::string& prefix, int n) {
  std::string id = "00000000-0000-4000-8000-000000000000";
  id.replace(0, prefix.size(), prefix);
  const std::string tail = std::to_string(n);
  id.replace(id.size() - tail.size(), tail.size(), tail);
  return id;
}

// A fixed title, timestamps and preferences keep the text identical for the same books. Per book
// it records the stored path, hex hash, size and cover path, the values the archive tests check
// entries against.
std::string manifest_for(const std::vector<Book>& books) {
  std::string rows;
  for (const Book& book : books) {
    if (!rows.empty()) rows += ",";
    rows += "{\"id\":\"" + book.id + "\",\"fileName\":\"Livro.epub\",\"storedPath\":\"library/" +
            book.id + ".epub\",\"fileHash\":\"" + sha256_hex(book.content) +
            "\",\"fileSize\":" + std::to_string(book.content.size()) +
            ",\"title\":\"Título\",\"author\":null,\"coverPath\":";
    rows += book.cover_extension
                ? "\"library/covers/" + book.id + "." + *book.cover_extension + "\""
                : std::string("null");
    rows += ",\"isFavorite\":false,\"addedAt\":\"2025-03-09T10:00:00.000Z\",\"lastOpenedAt\":null}";
  }
  return "{\"format\":\"lumenpage-backup\",\"version\":1,\"createdAt\":\"2025-03-09T10:00:00."
         "000Z\","
         "\"preferences\":{\"appTheme\":\"light\"},\"data\":{\"books\":[" +
         rows + "],\"readingPositions\":[],\"annotations\":[],\"bookmarks\":[],\"settings\":[]}}";
}

void write_library(const fs::path& data_folder, const std::vector<Book>& books) {
  fs::create_directories(data_folder / "library");
  for (const Book& book : books) {
    write_bytes(data_folder / "library" / (book.id + ".epub"), book.content);
    if (book.cover_extension) {
      write_bytes(data_folder / "library" / "covers" / (book.id + "." + *book.cover_extension),
                  book.cover);
    }
  }
}

namespace {

// Writes the lowest byte first, e.g. 300 in 2 bytes gives 0x2C then 0x01. The value is widened to
// 64 bits before shifting, so up to 8 bytes stay within range for any integer type.
template <typename Integer>
std::string little_endian(Integer value, std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
  }
  return out;
}

}  // namespace

// The count, size and digest overrides let tests write values that disagree with the actual
// entries or content.
std::string raw_archive(const std::string& manifest, const std::vector<RawEntry>& entries,
                        std::optional<std::uint32_t> count) {
  std::string out = std::string("LUMENPAGE-BACKUP") + std::string("\x00\x01", 2);
  out += little_endian(manifest.size(), 8) + manifest;
  out += little_endian(count.value_or(static_cast<std::uint32_t>(entries.size())), 4);
  for (const RawEntry& entry : entries) {
    out += little_endian(entry.path.size(), 2) + entry.path;
    out += little_endian(entry.size.value_or(entry.content.size()), 8);
    // The default digest is computed from the content as given, so a test that alters content
    // without setting digest still gets a matching digest.
    out += entry.digest.value_or(sha256_raw(entry.content));
    out += entry.content;
  }
  return out;
}

std::vector<RawEntry> entries_for(const std::vector<Book>& books) {
  // A map orders the entries by path, the order the writer's output must match; two equal paths
  // would collapse into one entry.
  std::map<std::string, std::string> sorted;
  for (const Book& book : books) {
    sorted["library/" + book.id + ".epub"] = book.content;
    if (book.cover_extension) {
      sorted["library/covers/" + book.id + "." + *book.cover_extension] = book.cover;
    }
  }
  std::vector<RawEntry> entries;
  for (const auto& [path, content] : sorted) entries.push_back({path, content, {}, {}});
  return entries;
}

// Lists top-level names starting with any of the working-folder prefixes; the error_code overload
// makes a missing folder yield an empty list instead of throwing.
std::vector<std::string> leftovers(const fs::path& folder) {
  static const char* kPrefixes[] = {".lumenpage-backup-writing", ".lumenpage-backup-previous",
                                    ".library-restore", ".library-previous"};
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : kPrefixes) {
      if (name.starts_with(prefix)) found.push_back(name);
    }
  }
  return found;
}

// Names each file by the first 16 hex digits of its hash, so identical seeds overwrite each other;
// contents over 256 KiB are skipped.
void save_fuzz_seed(const std::string& kind, const std::string& bytes) {
  const char* folder = std::getenv("LUMENPAGE_FUZZ_SEEDS");
  if (folder == nullptr || *folder == '\0' || bytes.size() > 256 * 1024) return;
  write_bytes(fs::path(folder) / kind / sha256_hex(bytes).substr(0, 16), bytes);
}

// Returns sorted pairs of relative path and content for regular files, excluding symlinks, so two
// folders compare equal regardless of iteration order. A missing folder gives an empty list.
std::vector<std::pair<std::string, std::string>> snapshot(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(folder))) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files.emplace_back(fs::relative(entry.path(), folder).string(), read_bytes(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace lumenpage::backup::testing

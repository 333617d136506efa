/*
 * Reads a backup archive in one pass through a BufferedReader: header, length-prefixed manifest,
 * entry count, entries, and finally end of file. The manifest becomes a map of expected entries
 * keyed by path. Each entry read removes its key, and the count must equal the map's size, so
 * every expected entry appears exactly once and unknown or repeated paths fail. Entry content is
 * hashed in chunk-sized pieces, and, when an extraction folder is given, written to a new file. It
 * is then checked against its stored digest and content rules before the file is synced and
 * closed.
 */
#include "backup/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "backup/archive_format.h"
#include "backup/file_io.h"
#include "backup/manifest.h"
#include "base/text_encoding.h"
#include "library/entry_metadata.h"

namespace lumenpage::backup {

namespace {

constexpr const char* kWrongExtension = "Selecione um arquivo .lumenpage-backup.";
constexpr const char* kArchiveIncomplete = "O arquivo de backup está incompleto.";
constexpr const char* kNotAnArchive = "Este arquivo não é um backup do LUMENPAGE.";
constexpr const char* kBadManifestLength = "O manifesto do backup possui tamanho inválido.";
constexpr const char* kManifestIncomplete = "O manifesto do backup está incompleto.";
constexpr const char* kManifestNotUtf8 = "O manifesto do backup não está em UTF-8 válido.";
constexpr const char* kBadEntryCount =
    "A quantidade de arquivos do backup não corresponde ao manifesto.";
constexpr const char* kBadPathLength = "O backup contém um caminho de arquivo inválido.";
constexpr const char* kPathNotUtf8 = "O backup contém um caminho que não está em UTF-8.";
constexpr const char* kUnexpectedEntry = "O backup contém um arquivo inesperado ou duplicado.";
constexpr const char* kBadSize = "O backup contém um arquivo com tamanho inválido.";
constexpr const char* kBookHashMismatch = "O hash de um livro não corresponde ao manifesto.";
constexpr const char* kUnmanagedPath = "O backup contém um caminho não gerenciado.";
constexpr const char* kContentIncomplete = "Um arquivo do backup está incompleto.";
constexpr const char* kCorrupt = "Um arquivo do backup está corrompido.";
constexpr const char* kTrailingData = "O backup contém dados inesperados após o último arquivo.";

// Assembles N little-endian bytes. The bytes {0x10, 0x27} with N = 2 give 0x2710, which is 10000.
template <std::size_t N>
Result<std::uint64_t> read_integer(BufferedReader& in) {
  std::uint8_t bytes[N];
  if (Status failure = in.read_exact(bytes, N)) return Error{*failure};
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < N; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

// An unpacked file under construction.
struct Target {
  explicit Target(File opened) : file(std::move(opened)), out(file) {}
  File file;
  BufferedWriter out;
};

// Only paths under "library/" may be unpacked. The prefix is stripped, so "library/a.epub" lands
// at folder/a.epub and "library/covers/x.jpg" at folder/covers/x.jpg, with missing folders created
// first.
Result<std::unique_ptr<Target>> open_target(const std::filesystem::path& extraction_folder,
                                            std::string_view entry_path) {
  constexpr std::string_view kPrefix = "library/";
  if (entry_path.size() < kPrefix.size() || !entry_path.starts_with(kPrefix)) {
    return Error{kUnmanagedPath};
  }
  const auto path = extraction_folder / std::string(entry_path.substr(kPrefix.size()));
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return Error{library::os_error_text(error.value())};
  auto file = create_new_file(path);
  if (!file) return Error{file.error()};
  return std::make_unique<Target>(std::move(file.value()));
}

// Checks run in a fixed order: path length and UTF-8, membership in the manifest, declared size,
// stored digest against the manifest, content digest, then content type.
Status read_entry(BufferedReader& in, ExpectedEntries& expected_entries,
                  const std::optional<std::filesystem::path>& extraction_folder,
                  std::vector<std::uint8_t>& chunk) {
  auto path_length = read_integer<2>(in);
  if (!path_length) return path_length.error();
  if (path_length.value() == 0 || path_length.value() > kMaxEntryPathBytes) return kBadPathLength;
  std::string entry_path(path_length.value(), '\0');
  if (Status failure =
          in.read_exact(reinterpret_cast<std::uint8_t*>(entry_path.data()), entry_path.size())) {
    return failure;
  }
  if (!is_valid_utf8(entry_path)) {
    return kPathNotUtf8;
  }
  const auto found = expected_entries.find(entry_path);
  if (found == expected_entries.end()) return kUnexpectedEntry;
  // The entry is copied out before erase, which invalidates `found`. Erasing makes a second entry
  // with the same path fail as unexpected.
  const ExpectedBackupEntry expected = found->second;
  expected_entries.erase(found);

  auto size = read_integer<8>(in);
  if (!size) return size.error();
  // A size is refused when it is zero, differs from the manifest's size when one is given, or
  // exceeds 10 MiB for a cover.
  if (size.value() == 0 || (expected.expected_size && size.value() != *expected.expected_size) ||
      (expected.is_cover && size.value() > kMaxCoverBytes)) {
    return kBadSize;
  }
  Sha256Digest stored{};
  if (Status failure = in.read_exact(stored.data(), stored.size())) return failure;
  // A stored digest that disagrees with the manifest fails before any content is read or written.
  if (expected.expected_sha256 && stored != *expected.expected_sha256) return kBookHashMismatch;

  std::unique_ptr<Target> target;
  if (extraction_folder) {
    auto opened = open_target(*extraction_folder, entry_path);
    if (!opened) return opened.error();
    target = std::move(opened.value());
  }

  Sha256 sha;
  std::vector<std::uint8_t> first_bytes;
  for (std::uint64_t left = size.value(); left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
    // Any short read of content is reported as an incomplete file, whatever the underlying cause.
    if (in.read_exact(chunk.data(), piece)) return kContentIncomplete;
    sha.update(chunk.data(), piece);
    // Only the first 12 bytes are kept across pieces; after that `keep` is zero.
    const std::size_t keep = std::min(piece, kContentCheckBytes - first_bytes.size());
    first_bytes.insert(first_bytes.end(), chunk.data(), chunk.data() + keep);
    if (target) {
      if (Status failure = target->out.write(chunk.data(), piece)) return failure;
    }
    left -= piece;
  }
  // The buffered bytes reach the file before the digest is judged. A corrupt entry therefore still
  // leaves its file behind for the caller to remove.
  if (target) {
    if (Status failure = target->out.flush()) return failure;
  }
  if (sha.finish() != stored) return kCorrupt;
  if (Status failure = check_entry_content(entry_path, expected.is_cover, first_bytes)) {
    return failure;
  }
  if (target) {
    // The file is synced before it is closed, and the close result becomes the entry's status.
    if (Status failure = sync_file(target->file)) return failure;
    return target->file.close();
  }
  return std::nullopt;
}

}  // namespace

// Cheap checks run before any content is read: the extension, a regular non-link file, then the
// 18-byte header.
Result<std::string> read_backup_archive(
    const std::filesystem::path& archive_path,
    const std::optional<std::filesystem::path>& extraction_folder) {
  if (!has_backup_extension(archive_path)) return Error{kWrongExtension};
  if (auto regular = check_regular_file(archive_path); !regular) return Error{regular.error()};
  auto archive = open_for_reading(archive_path);
  if (!archive) return Error{archive.error()};
  BufferedReader in(archive.value());

  std::uint8_t header[kHeaderBytes];
  if (in.read_exact(header, sizeof header)) return Error{kArchiveIncomplete};
  // The first 16 bytes must be the magic text and bytes 16 and 17 the two format bytes.
  if (std::memcmp(header, kArchiveMagic.data(), kArchiveMagic.size()) != 0 ||
      header[16] != kFormatBytes[0] || header[17] != kFormatBytes[1]) {
    return Error{kNotAnArchive};
  }

  auto manifest_length = read_integer<8>(in);
  if (!manifest_length) return Error{manifest_length.error()};
  // A manifest must be between 1 byte and 16 MiB long.
  if (manifest_length.value() < 1 || manifest_length.value() > kMaxManifestBytes) {
    return Error{kBadManifestLength};
  }
  // Grown as the bytes arrive, so a short file cannot make us reserve 16 MiB.
  std::string manifest;
  // Each step grows the manifest by at most kChunkBytes and reads into the new tail.
  while (manifest.size() < manifest_length.value()) {
    const std::size_t done = manifest.size();
    const auto piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(manifest_length.value() - done, kChunkBytes));
    manifest.resize(done + piece);
    if (in.read_exact(reinterpret_cast<std::uint8_t*>(manifest.data() + done), piece)) {
      return Error{kManifestIncomplete};
    }
  }
  if (!is_valid_utf8(manifest)) {
    return Error{kManifestNotUtf8};
  }
  auto expected = expected_entries_from_manifest(manifest);
  if (!expected) return Error{expected.error()};

  auto count = read_integer<4>(in);
  if (!count) return Error{count.error()};
  // The count must not exceed 20000 and must equal the number of manifest entries.
  if (count.value() > kMaxArchiveEntries || count.value() != expected.value().size()) {
    return Error{kBadEntryCount};
  }
  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (std::uint64_t i = 0; i < count.value(); ++i) {
    if (Status failure = read_entry(in, expected.value(), extraction_folder, chunk)) {
      return Error{*failure};
    }
  }

  // A one-byte read that returns zero bytes means the file ends exactly after the last entry.
  std::uint8_t extra = 0;
  auto more = in.read(&extra, 1);
  if (!more) return Error{more.error()};
  if (more.value() != 0) return Error{kTrailingData};
  return manifest;
}

}  // namespace lumenpage::backup

/*
 * Writes an archive in the layout of archive_format.h: magic, format bytes, manifest with its
 * length, entry count, then each expected entry in map order. Each library file is opened twice
 * inside a folder handle opened without following links. The first pass measures and hashes the
 * file and checks it against fstat and the manifest. The path, size and digest are written from
 * that pass. The second pass copies the bytes and compares how many were copied. The archive is
 * flushed, synced and closed at the end.
 */
#include "backup/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "backup/archive_format.h"
#include "backup/file_io.h"
#include "backup/sibling_paths.h"
#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/folder_walk.h"

namespace lumenpage::backup {

namespace {

constexpr const char* kUnmanagedFilePath = "O backup contém um caminho de arquivo não gerenciado.";
constexpr const char* kBookChanged = "Um livro mudou enquanto o backup era criado.";
constexpr const char* kFileMismatch =
    "Um arquivo da biblioteca não corresponde aos metadados salvos.";
constexpr const char* kPathTooLong = "Um caminho do backup é longo demais.";
constexpr const char* kFileChanged = "Um arquivo mudou enquanto o backup era criado.";

// Splits a value into N little-endian bytes. 10000 with N = 2 gives {0x10, 0x27}.
template <std::size_t N>
std::array<std::uint8_t, N> little_endian(std::uint64_t value) {
  std::array<std::uint8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

template <std::size_t N>
Status write_integer(BufferedWriter& out, std::uint64_t value) {
  const auto bytes = little_endian<N>(value);
  return out.write(bytes.data(), N);
}

Status write_text(BufferedWriter& out, std::string_view text) {
  return out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Splits on every '/' and keeps empty parts. "library/covers/a.jpg" gives three parts, while
// "library//a.epub" gives an empty middle part, which library_file_of_entry then refuses.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    // When no slash is left, substr with npos takes the rest of the path.
    parts.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

struct HashedFile {
  std::uint64_t bytes = 0;
  Sha256Digest digest{};
  std::vector<std::uint8_t> first_bytes;
};

// First pass: size, digest and first bytes, reading in chunk-sized requests.
Result<HashedFile> hash_file(const File& file, std::vector<std::uint8_t>& chunk) {
  BufferedReader in(file);
  Sha256 sha;
  HashedFile hashed;
  for (;;) {
    auto count = in.read(chunk.data(), chunk.size());
    if (!count) return Error{count.error()};
    if (count.value() == 0) break;
    sha.update(chunk.data(), count.value());
    const std::size_t keep =
        std::min<std::size_t>(count.value(), kContentCheckBytes - hashed.first_bytes.size());
    hashed.first_bytes.insert(hashed.first_bytes.end(), chunk.data(), chunk.data() + keep);
    hashed.bytes += count.value();
  }
  hashed.digest = sha.finish();
  return hashed;
}

// Second pass: the file's bytes to the archive; answers how many were copied.
Result<std::uint64_t> copy_file(const File& file, BufferedWriter& out,
                                std::vector<std::uint8_t>& chunk) {
  BufferedReader in(file);
  std::uint64_t copied = 0;
  for (;;) {
    auto count = in.read(chunk.data(), chunk.size());
    if (!count) return Error{count.error()};
    if (count.value() == 0) return copied;
    if (Status failure = out.write(chunk.data(), count.value())) return Error{*failure};
    copied += count.value();
  }
}

// The library and covers folders, each opened once from the data folder without following a
// link, so that every entry is read from inside them.
class LibraryFolders {
 public:
  explicit LibraryFolders(const std::filesystem::path& local_data_folder)
      : local_data_folder_(local_data_folder) {}

  // `covers` chooses between the covers folder and the library folder.
  Result<const File*> get(bool covers) {
    auto& slot = covers ? covers_ : library_;
    if (!slot) {
      auto opened = library::open_library_folder(local_data_folder_, covers, kUnsafeLibrary);
      if (!opened) return Error{opened.error()};
      slot = std::move(opened.value());
    }
    return &*slot;
  }

 private:
  std::filesystem::path local_data_folder_;
  std::optional<File> library_;
  std::optional<File> covers_;
};

// The entry's file, a regular file opened inside its folder; a FIFO does not block.
Result<File> open_entry(const File& folder, const std::string& name) {
  auto entry = library::read_metadata_at(folder, name);
  if (!entry) return Error{entry.error()};
  if (!library::is_regular_file(entry.value())) return Error{kNotRegularEntry};
  return library::open_entry_at(folder, name, O_RDONLY | O_NONBLOCK, kNotRegularEntry);
}

// All checks on the first pass run before any bytes of this entry are written. A failure after
// that leaves a partial entry in the archive, and the whole write returns that failure.
Status write_entry(BufferedWriter& out, const std::string& entry_path,
                   const ExpectedBackupEntry& expected, LibraryFolders& folders,
                   std::vector<std::uint8_t>& chunk) {
  auto file_name = library_file_of_entry(entry_path);
  if (!file_name) return file_name.error();
  auto folder = folders.get(file_name.value().in_covers);
  if (!folder) return folder.error();
  auto first_pass = open_entry(*folder.value(), file_name.value().name);
  if (!first_pass) return first_pass.error();
  struct stat info {};
  if (::fstat(first_pass.value().fd(), &info) != 0) return library::os_error_text(errno);
  // The size from fstat on the open file is compared with the bytes hashed, to catch a file that
  // grew or shrank while being read.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  auto hashed = hash_file(first_pass.value(), chunk);
  if (!hashed) return hashed.error();
  const HashedFile& content = hashed.value();

  // A size change during reading, or a size other than the manifest's, is reported as a changed
  // book.
  if (content.bytes != size ||
      (expected.expected_size && content.bytes != *expected.expected_size)) {
    return kBookChanged;
  }
  // An empty file, a cover over 10 MiB or a digest different from the manifest's is reported as
  // not matching the saved metadata.
  if (content.bytes == 0 || (expected.is_cover && content.bytes > kMaxCoverBytes) ||
      (expected.expected_sha256 && content.digest != *expected.expected_sha256)) {
    return kFileMismatch;
  }
  if (Status failure = check_entry_content(entry_path, expected.is_cover, content.first_bytes)) {
    return failure;
  }
  // The path length must fit the two-byte length field.
  if (entry_path.size() > 65'535) return kPathTooLong;

  if (Status failure = write_integer<2>(out, entry_path.size())) return failure;
  if (Status failure = write_text(out, entry_path)) return failure;
  if (Status failure = write_integer<8>(out, content.bytes)) return failure;
  if (Status failure = out.write(content.digest.data(), content.digest.size())) return failure;

  // The file is reopened for copying. A different byte count means it changed after it was hashed.
  auto second_pass = open_entry(*folder.value(), file_name.value().name);
  if (!second_pass) return second_pass.error();
  auto copied = copy_file(second_pass.value(), out, chunk);
  if (!copied) return copied.error();
  if (copied.value() != content.bytes) return kFileChanged;
  return std::nullopt;
}

}  // namespace

// Only two entry shapes are managed: "library/covers/<name>" for a cover, and
// "library/<name>.epub" for a book. Each needs a name that passes is_safe_file_name.
Result<LibraryFileName> library_file_of_entry(std::string_view entry_path) {
  const auto parts = split_path(entry_path);
  if (parts.size() == 3 && parts[0] == "library" && parts[1] == "covers" &&
      library::is_safe_file_name(parts[2])) {
    return LibraryFileName{true, std::string(parts[2])};
  }
  if (parts.size() == 2 && parts[0] == "library" && library::is_safe_file_name(parts[1]) &&
      parts[1].ends_with(".epub")) {
    return LibraryFileName{false, std::string(parts[1])};
  }
  return Error{kUnmanagedFilePath};
}

// Creates the archive file, then hands it to write_backup_archive_to.
Status write_backup_archive(const std::filesystem::path& archive_path, std::string_view manifest,
                            const ExpectedEntries& entries,
                            const std::filesystem::path& local_data_folder) {
  auto archive = create_new_file(archive_path);
  if (!archive) return archive.error();
  return write_backup_archive_to(std::move(archive.value()), manifest, entries, local_data_folder);
}

Status write_backup_archive_to(File archive, std::string_view manifest,
                               const ExpectedEntries& entries,
                               const std::filesystem::path& local_data_folder) {
  BufferedWriter out(archive);

  if (Status failure = write_text(out, kArchiveMagic)) return failure;
  if (Status failure = out.write(kFormatBytes, sizeof kFormatBytes)) return failure;
  // The manifest's byte length is written as eight bytes just before the manifest itself.
  if (Status failure = write_integer<8>(out, manifest.size())) return failure;
  if (Status failure = write_text(out, manifest)) return failure;
  if (Status failure = write_integer<4>(out, entries.size())) return failure;

  std::vector<std::uint8_t> chunk(kChunkBytes);
  LibraryFolders folders(local_data_folder);
  for (const auto& [entry_path, expected] : entries) {
    if (Status failure = write_entry(out, entry_path, expected, folders, chunk)) {
      return failure;
    }
  }
  // Buffered bytes must reach the file before the sync, and the sync comes before the close.
  if (Status failure = out.flush()) return failure;
  if (Status failure = sync_file(archive)) return failure;
  return archive.close();
}

}  // namespace lumenpage::backup

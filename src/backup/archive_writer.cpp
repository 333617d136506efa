#include "backup/archive_writer.h"

#include <algorithm>
#include <vector>

#include "backup/archive_format.h"
#include "backup/file_io.h"
#include "library/file_names.h"

namespace lumenpage::backup {

namespace {

constexpr const char* kUnmanagedFilePath = "O backup contém um caminho de arquivo não gerenciado.";
constexpr const char* kBookChanged = "Um livro mudou enquanto o backup era criado.";
constexpr const char* kFileMismatch =
    "Um arquivo da biblioteca não corresponde aos metadados salvos.";
constexpr const char* kPathTooLong = "Um caminho do backup é longo demais.";
constexpr const char* kFileChanged = "Um arquivo mudou enquanto o backup era criado.";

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

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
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
Result<HashedFile> hash_file(const std::filesystem::path& path, std::vector<std::uint8_t>& chunk) {
  auto file = open_for_reading(path);
  if (!file) return Error{file.error()};
  BufferedReader in(file.value());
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
Result<std::uint64_t> copy_file(const std::filesystem::path& path, BufferedWriter& out,
                                std::vector<std::uint8_t>& chunk) {
  auto file = open_for_reading(path);
  if (!file) return Error{file.error()};
  BufferedReader in(file.value());
  std::uint64_t copied = 0;
  for (;;) {
    auto count = in.read(chunk.data(), chunk.size());
    if (!count) return Error{count.error()};
    if (count.value() == 0) return copied;
    if (Status failure = out.write(chunk.data(), count.value())) return Error{*failure};
    copied += count.value();
  }
}

Status write_entry(BufferedWriter& out, const std::string& entry_path,
                   const ExpectedBackupEntry& expected,
                   const std::filesystem::path& local_data_folder,
                   std::vector<std::uint8_t>& chunk) {
  auto file = library_file_of_entry(entry_path, local_data_folder);
  if (!file) return file.error();
  auto size = check_regular_file(file.value());
  if (!size) return size.error();
  auto hashed = hash_file(file.value(), chunk);
  if (!hashed) return hashed.error();
  const HashedFile& content = hashed.value();

  if (content.bytes != size.value() ||
      (expected.expected_size && content.bytes != *expected.expected_size)) {
    return kBookChanged;
  }
  if (content.bytes == 0 || (expected.is_cover && content.bytes > kMaxCoverBytes) ||
      (expected.expected_sha256 && content.digest != *expected.expected_sha256)) {
    return kFileMismatch;
  }
  if (Status failure = check_entry_content(entry_path, expected.is_cover, content.first_bytes)) {
    return failure;
  }
  if (entry_path.size() > 65'535) return kPathTooLong;

  if (Status failure = write_integer<2>(out, entry_path.size())) return failure;
  if (Status failure = write_text(out, entry_path)) return failure;
  if (Status failure = write_integer<8>(out, content.bytes)) return failure;
  if (Status failure = out.write(content.digest.data(), content.digest.size())) return failure;

  auto copied = copy_file(file.value(), out, chunk);
  if (!copied) return copied.error();
  if (copied.value() != content.bytes) return kFileChanged;
  return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> library_file_of_entry(
    std::string_view entry_path, const std::filesystem::path& local_data_folder) {
  const auto parts = split_path(entry_path);
  if (parts.size() == 3 && parts[0] == "library" && parts[1] == "covers" &&
      library::is_safe_file_name(parts[2])) {
    return local_data_folder / "library" / "covers" / std::string(parts[2]);
  }
  if (parts.size() == 2 && parts[0] == "library" && library::is_safe_file_name(parts[1]) &&
      parts[1].ends_with(".epub")) {
    return local_data_folder / "library" / std::string(parts[1]);
  }
  return Error{kUnmanagedFilePath};
}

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
  if (Status failure = write_integer<8>(out, manifest.size())) return failure;
  if (Status failure = write_text(out, manifest)) return failure;
  if (Status failure = write_integer<4>(out, entries.size())) return failure;

  std::vector<std::uint8_t> chunk(kChunkBytes);
  for (const auto& [entry_path, expected] : entries) {
    if (Status failure = write_entry(out, entry_path, expected, local_data_folder, chunk)) {
      return failure;
    }
  }
  if (Status failure = out.flush()) return failure;
  if (Status failure = sync_file(archive)) return failure;
  return archive.close();
}

}  // namespace lumenpage::backup

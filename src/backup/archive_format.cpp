/*
 * Checks shared by the backup reader and writer. One tests an archive's file name for the backup
 * extension. One confirms, without following links, that a path is a regular file and reports its
 * size. One tests an entry's first bytes against what its kind requires.
 */
#include "backup/archive_format.h"

#include "base/text_encoding.h"
#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/image_signatures.h"

namespace lumenpage::backup {

// ".." is refused outright. A name whose only dot is its first character has no extension, so
// ".lumenpage-backup" alone fails while "Backup.LUMENPAGE-BACKUP" passes.
bool has_backup_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  // The extension must be valid UTF-8 before it is lowered and compared.
  if (!is_valid_utf8(extension)) return false;
  return library::ascii_lower(extension) == "lumenpage-backup";
}

// The metadata read does not follow links, so a link to a regular file is still refused.
Result<std::uint64_t> check_regular_file(const std::filesystem::path& path) {
  auto entry = library::read_metadata_no_follow(path);
  if (!entry) return Error{entry.error()};
  if (!library::is_regular_file(entry.value())) {
    return Error{kNotRegularEntry};
  }
  return entry.value().size;
}

// A cover's kind comes from the extension after the last dot of its entry path, and its first
// bytes must match that image type. Any other entry is a book and must begin with the four-byte
// ZIP signature, so a book shorter than four bytes fails.
Status check_entry_content(std::string_view entry_path, bool is_cover,
                           std::span<const std::uint8_t> first_bytes) {
  if (is_cover) {
    const auto dot = entry_path.rfind('.');
    if (dot == std::string_view::npos) return "O backup contém uma capa inválida.";
    const std::string extension = library::ascii_lower(entry_path.substr(dot + 1));
    if (!library::cover_matches_extension(extension, first_bytes)) {
      return "O conteúdo de uma capa do backup é inválido.";
    }
    return std::nullopt;
  }
  static constexpr std::uint8_t kZipSignature[4] = {0x50, 0x4B, 0x03, 0x04};
  if (first_bytes.size() < 4 ||
      !std::equal(kZipSignature, kZipSignature + 4, first_bytes.begin())) {
    return "O backup contém um arquivo EPUB inválido.";
  }
  return std::nullopt;
}

}  // namespace lumenpage::backup

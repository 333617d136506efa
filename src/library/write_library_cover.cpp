/*
 * Stores a book's cover. It validates the identifier, size and leading bytes, opens or makes
 * library/covers without following links, and writes "<bookId>.<ext>" atomically. It then deletes
 * covers of the same book stored under the other extensions. The returned relative path names the
 * file that was written.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/file_writes.h"
#include "library/folder_walk.h"
#include "library/image_signatures.h"
#include "library/library_files.h"

namespace lumenpage::library {

namespace {

constexpr const char* kUnsafeFolder = "A pasta da biblioteca local não é um diretório seguro.";

void remove_leftover_covers(const File& covers, std::string_view book_id,
                            std::string_view kept_extension) {
  for (std::string_view extension : kCoverExtensions) {
    // A leftover is removed only when it is a regular file; a directory or link with one of these
    // names stays, and unlink failures are ignored.
    if (extension == kept_extension) continue;
    const std::string name = std::string(book_id) + "." + std::string(extension);
    auto entry = read_metadata_at(covers, name);
    if (entry && is_regular_file(entry.value())) ::unlinkat(covers.fd(), name.c_str(), 0);
  }
}

}  // namespace

Result<std::string> write_library_cover(const std::filesystem::path& local_data_folder,
                                        std::string_view book_id, std::string_view extension_in,
                                        std::span<const std::uint8_t> bytes) {
  if (!is_book_id(book_id)) return Error{"Identificador inválido para a capa do livro."};
  // The extension is lowered before the signature test and the naming, so "PNG" is stored as
  // "<bookId>.png".
  const std::string extension = ascii_lower(extension_in);
  if (bytes.empty() || bytes.size() > kMaxCoverBytes) {
    return Error{"A capa está vazia ou excede o limite de 10 MiB."};
  }
  if (!cover_matches_extension(extension, bytes)) {
    return Error{"O conteúdo da capa não corresponde a uma imagem permitida."};
  }

  // The data folder may be new; below it every folder is made and opened without following
  // links, so a link planted as the library or covers folder is refused, never written through.
  std::error_code error;
  std::filesystem::create_directories(local_data_folder, error);
  if (error) return Error{os_error_text(error.value())};
  auto covers = open_library_folder(local_data_folder, true, kUnsafeFolder, true);
  if (!covers) return Error{covers.error()};

  const std::string file_name = std::string(book_id) + "." + extension;
  // A missing target, whose metadata read fails, passes; an existing directory or link at the name
  // is refused before anything is written.
  if (auto entry = read_metadata_at(covers.value(), file_name);
      entry && !is_regular_file(entry.value())) {
    return Error{"O destino da capa não é um arquivo regular seguro."};
  }
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto failure = replace_file_at(covers.value(), file_name, content)) return Error{*failure};

  // This runs only after the new cover is in place, so a failed write never loses a previous cover
  // in another format.
  remove_leftover_covers(covers.value(), book_id, extension);
  return "library/covers/" + file_name;
}

}  // namespace lumenpage::library

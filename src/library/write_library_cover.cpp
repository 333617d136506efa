#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/file_writes.h"
#include "library/image_signatures.h"
#include "library/library_files.h"

namespace lumenpage::library {

namespace {

constexpr const char* kUnsafeFolder = "A pasta da biblioteca local não é um diretório seguro.";

Status check_safe_directory(const std::filesystem::path& path) {
  auto entry = read_metadata_no_follow(path);
  if (!entry) return entry.error();
  if (!is_safe_directory(entry.value())) return std::string(kUnsafeFolder);
  return std::nullopt;
}

void remove_leftover_covers(const std::filesystem::path& covers, std::string_view book_id,
                            std::string_view kept_extension) {
  for (std::string_view extension : kCoverExtensions) {
    if (extension == kept_extension) continue;
    const auto path = covers / (std::string(book_id) + "." + std::string(extension));
    if (is_regular_file_no_follow(path)) ::unlink(path.c_str());
  }
}

}  // namespace

Result<std::string> write_library_cover(const std::filesystem::path& local_data_folder,
                                        std::string_view book_id, std::string_view extension_in,
                                        std::span<const std::uint8_t> bytes) {
  if (!is_book_id(book_id)) return Error{"Identificador inválido para a capa do livro."};
  const std::string extension = ascii_lower(extension_in);
  if (bytes.empty() || bytes.size() > kMaxCoverBytes) {
    return Error{"A capa está vazia ou excede o limite de 10 MiB."};
  }
  if (!cover_matches_extension(extension, bytes)) {
    return Error{"O conteúdo da capa não corresponde a uma imagem permitida."};
  }

  const auto library = local_data_folder / "library";
  const auto covers = library / "covers";
  std::error_code error;
  std::filesystem::create_directories(covers, error);
  if (error) return Error{os_error_text(error.value())};
  if (auto failure = check_safe_directory(library)) return Error{*failure};
  if (auto failure = check_safe_directory(covers)) return Error{*failure};

  const std::string file_name = std::string(book_id) + "." + extension;
  const auto target = covers / file_name;
  if (auto entry = read_metadata_no_follow(target); entry && !is_regular_file(entry.value())) {
    return Error{"O destino da capa não é um arquivo regular seguro."};
  }
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto failure = replace_file(target, content)) return Error{*failure};

  remove_leftover_covers(covers, book_id, extension);
  return "library/covers/" + file_name;
}

}  // namespace lumenpage::library

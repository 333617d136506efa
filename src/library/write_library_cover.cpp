#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "library/entry_metadata.h"
#include "library/file_names.h"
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

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    written += static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

// Writes under a temporary sibling name and renames it over `target`, so a failed write keeps
// the earlier cover and leaves no partial file.
Status replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  std::string temporary = target.parent_path().string();
  temporary += "/.";
  temporary += target.filename().string();
  temporary += ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  Status failure = write_all(fd, bytes);
  if (::close(fd) != 0 && !failure) failure = os_error_text(errno);
  if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0) failure = os_error_text(errno);
  if (failure) ::unlink(temporary.c_str());
  return failure;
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
  if (auto failure = replace_file(target, bytes)) return Error{*failure};

  remove_leftover_covers(covers, book_id, extension);
  return "library/covers/" + file_name;
}

}  // namespace lumenpage::library

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/folder_walk.h"
#include "library/image_signatures.h"
#include "library/library_files.h"

namespace lumenpage::library {

namespace {

constexpr const char* kNotRegular = "O item solicitado não é um arquivo regular da biblioteca.";

// Reads the whole file; the size is only a hint since the file may change meanwhile.
Result<std::vector<std::uint8_t>> read_whole_file(const File& file) {
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(file.fd(), &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.fd(), buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
}

constexpr const char* kBookExtension = "epub";

// The extension in lower case, which alone tells a book from a cover; "" without one.
std::string extension_of(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : ascii_lower(file_name.substr(dot + 1));
}

}  // namespace

bool names_a_book(std::string_view file_name) { return extension_of(file_name) == kBookExtension; }

Result<std::vector<std::uint8_t>> read_library_file(const std::filesystem::path& local_data_folder,
                                                    std::string_view file_name) {
  if (!is_safe_file_name(file_name)) return Error{"Caminho inválido para a biblioteca local."};

  const std::string extension = extension_of(file_name);
  const bool is_book = extension == kBookExtension;
  if (!is_book && !is_cover_extension(extension)) {
    return Error{"Tipo de arquivo inválido para a biblioteca local."};
  }
  // The extension alone chooses the folder; the name is used exactly as received. Every
  // component from the data folder on is opened without following links.
  auto folder = open_library_folder(local_data_folder, !is_book, kNotRegular);
  if (!folder) return Error{folder.error()};
  // Without O_NONBLOCK a FIFO planted in the folder would hold the window.
  auto file = open_entry_at(folder.value(), file_name, O_RDONLY | O_NONBLOCK, kNotRegular);
  if (!file) return Error{file.error()};
  struct stat info {};
  if (::fstat(file.value().fd(), &info) != 0) return Error{os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return Error{kNotRegular};
  return read_whole_file(file.value());
}

}  // namespace lumenpage::library

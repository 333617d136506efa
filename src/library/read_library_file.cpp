#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "library/entry_metadata.h"
#include "library/file_names.h"
#include "library/image_signatures.h"
#include "library/library_files.h"

namespace lumenpage::library {

namespace {

// Reads the whole file; the size is only a hint since the file may change meanwhile.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Error{os_error_text(errno)};
  std::vector<std::uint8_t> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int error_number = errno;
      ::close(fd);
      return Error{os_error_text(error_number)};
    }
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_library_file(const std::filesystem::path& local_data_folder,
                                                    std::string_view file_name) {
  if (!is_safe_file_name(file_name)) return Error{"Caminho inválido para a biblioteca local."};

  const auto dot = file_name.rfind('.');
  const std::string extension =
      dot == std::string_view::npos ? std::string() : ascii_lower(file_name.substr(dot + 1));
  const bool is_book = extension == "epub";
  if (!is_book && !is_cover_extension(extension)) {
    return Error{"Tipo de arquivo inválido para a biblioteca local."};
  }
  // The extension alone chooses the folder; the name is used exactly as received.
  std::filesystem::path folder = local_data_folder / "library";
  if (!is_book) folder /= "covers";

  const std::filesystem::path path = folder / std::string(file_name);
  auto entry = read_metadata_no_follow(path);
  if (!entry) return Error{entry.error()};
  if (!is_regular_file(entry.value())) {
    return Error{"O item solicitado não é um arquivo regular da biblioteca."};
  }
  return read_whole_file(path);
}

}  // namespace lumenpage::library

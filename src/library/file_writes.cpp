#include "library/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "library/entry_metadata.h"

namespace lumenpage::library {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return std::nullopt;
}

Status replace_file(const std::filesystem::path& target, std::string_view bytes) {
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

}  // namespace lumenpage::library

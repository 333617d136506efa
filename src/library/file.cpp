#include "library/file.h"

#include <unistd.h>

#include <cerrno>

#include "library/entry_metadata.h"

namespace lumenpage::library {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

File::~File() { close(); }

int File::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Status File::close() {
  if (fd_ < 0) return std::nullopt;
  const int fd = release();
  // Linux releases the descriptor even when close reports an error; never retry.
  if (::close(fd) != 0 && errno != EINTR) return os_error_text(errno);
  return std::nullopt;
}

Status sync_file(const File& file) {
  if (::fsync(file.fd()) != 0) return os_error_text(errno);
  return std::nullopt;
}

}  // namespace lumenpage::library

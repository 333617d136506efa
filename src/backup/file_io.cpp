/*
 * Implements the backup code's file operations over POSIX descriptors: opening for reading,
 * creating new files, syncing folders, buffered reading and writing, and SHA-256 through OpenSSL's
 * EVP interface. Reads and writes retry on EINTR and turn every other failure into the operating
 * system's error text. BufferedReader and BufferedWriter keep only the descriptor of the File they
 * were given, so that File must stay open while they are used, and a writer's buffered bytes reach
 * the file only on flush or on a write too large to buffer.
 */
#include "backup/file_io.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "library/entry_metadata.h"

namespace lumenpage::backup {

namespace {

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked; the loop advances past what it took and asks again
    // for the rest.
    const ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return library::os_error_text(errno);
    }
    // A zero count is treated as failure so the loop cannot spin without progress.
    if (count == 0) return std::string("failed to write whole buffer");
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return std::nullopt;
}

Result<std::size_t> read_some(int fd, std::uint8_t* out, std::size_t size) {
  for (;;) {
    const ssize_t count = ::read(fd, out, size);
    // A count of 0 means the end of the file and is passed on as it is.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return Error{library::os_error_text(errno)};
  }
}

}  // namespace

Result<File> open_for_reading(const std::filesystem::path& path) {
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; O_NOFOLLOW makes a link at the
  // final name fail.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Error{library::os_error_text(errno)};
  return File(fd);
}

Result<File> create_new_file(const std::filesystem::path& path) {
  // O_CREAT with O_EXCL fails on any existing name, a dangling link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Error{library::os_error_text(errno)};
  return File(fd);
}

Status sync_directory(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return library::os_error_text(errno);
  File folder(fd);
  if (::fsync(folder.fd()) != 0) return library::os_error_text(errno);
  // The result of close is returned so that a failure reported only on close is not lost.
  return folder.close();
}

Result<std::size_t> BufferedReader::read(std::uint8_t* out, std::size_t size) {
  // Example: with the buffer empty, a request of kChunkBytes (65,536) is read straight into `out`;
  // a request of 100 first refills the 8,192-byte buffer.
  if (position_ == filled_ && size >= buffer_.size()) return read_some(fd_, out, size);
  if (position_ == filled_) {
    auto count = read_some(fd_, buffer_.data(), buffer_.size());
    if (!count) return count;
    position_ = 0;
    filled_ = count.value();
  }
  // At most what is buffered is answered, so a call can return fewer than `size` bytes before the
  // end of the file.
  const std::size_t taken = std::min(size, filled_ - position_);
  std::memcpy(out, buffer_.data() + position_, taken);
  position_ += taken;
  return taken;
}

Status BufferedReader::read_exact(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    auto count = read(out, size);
    if (!count) return count.error();
    if (count.value() == 0) return std::string(kUnexpectedEnd);
    out += count.value();
    size -= count.value();
  }
  return std::nullopt;
}

Status BufferedWriter::write(const std::uint8_t* data, std::size_t size) {
  // Example: with 8,000 bytes buffered, a write of 500 makes 8,500 > 8,192, so the 8,000 are
  // flushed first; buffered bytes always go out before a direct write, keeping the order.
  if (buffer_.size() + size > kBufferBytes) {
    if (Status failure = flush()) return failure;
  }
  if (size >= kBufferBytes) return write_all(fd_, data, size);
  buffer_.insert(buffer_.end(), data, data + size);
  return std::nullopt;
}

Status BufferedWriter::flush() {
  Status failure = write_all(fd_, buffer_.data(), buffer_.size());
  // The buffer is emptied even when writing failed.
  buffer_.clear();
  return failure;
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) {
    std::abort();  // out of memory inside OpenSSL
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(const std::uint8_t* data, std::size_t size) {
  EVP_DigestUpdate(context_, data, size);
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, digest.data(), &length);
  return digest;
}

}  // namespace lumenpage::backup

/*
 * Writes a whole file into an open folder. It creates a fresh temporary entry next to the target,
 * fills and syncs it, renames it over the target, and then syncs the folder so that the rename
 * itself is durable. Creation is exclusive and never follows a link, so an existing entry is never
 * reused.
 */
#include "library/file_writes.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "library/entry_metadata.h"

namespace lumenpage::library {

namespace {

constexpr int kNameAttempts = 100;

// "." + name + "." + six random letters and digits.
std::string temporary_name(std::string_view name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  // A short or failed getrandom falls back to std::rand; a name that collides is rejected by
  // O_EXCL and another is tried.
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (auto& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  std::string result = "." + std::string(name) + ".";
  // The table holds 36 characters, so each byte maps by byte % 36; for example, 200 gives index
  // 20, the letter 'u'.
  for (unsigned char byte : random) result.push_back(kLetters[byte % (sizeof kLetters - 1)]);
  return result;
}

}  // namespace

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

Status replace_file_at(const File& folder, std::string_view name, std::string_view bytes) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
    temporary = temporary_name(name);
    fd = ::openat(folder.fd(), temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only EEXIST leads to another name; any other open failure ends the write at once.
    if (fd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (fd < 0) return os_error_text(EEXIST);
  File file(fd);
  Status failure = write_all(file.fd(), bytes);
  if (!failure) failure = sync_file(file);
  // A close error counts only when nothing failed earlier, so the first failure is the one
  // reported.
  if (Status closed = file.close(); closed && !failure) failure = closed;
  if (!failure &&
      ::renameat(folder.fd(), temporary.c_str(), folder.fd(), std::string(name).c_str()) != 0) {
    failure = os_error_text(errno);
  }
  if (failure) {
    ::unlinkat(folder.fd(), temporary.c_str(), 0);
    return failure;
  }
  return sync_file(folder);
}

}  // namespace lumenpage::library

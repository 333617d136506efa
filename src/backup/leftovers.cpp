#include "backup/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "backup/sibling_paths.h"

namespace lumenpage::backup {

namespace {

using library::File;

std::vector<std::string> names_in(const File& folder) {
  std::vector<std::string> names;
  const int fd = ::dup(folder.fd());
  if (fd < 0) return names;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

std::optional<pid_t> writer_of(const std::string& name) {
  if (auto pid = sibling_name_process(name, kWritingPrefix)) return pid;
  return sibling_name_process(name, kSetAsidePrefix);
}

// The entry is checked as it stands (a regular file, not a link) and again once open, so that
// what is removed is the file that was judged.
void remove_unless_locked(const File& folder, const std::string& name) {
  struct stat named {};
  if (::fstatat(folder.fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(named.st_mode)) return;
  // for writing: a lock over NFS is a write lock
  const int fd = ::openat(folder.fd(), name.c_str(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const File file(fd);
  struct stat opened {};
  if (::fstat(file.fd(), &opened) != 0 || opened.st_dev != named.st_dev ||
      opened.st_ino != named.st_ino) {
    return;
  }
  if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return;
  ::unlinkat(folder.fd(), name.c_str(), 0);
}

}  // namespace

bool process_has_ended(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

void remove_ended_backup_files(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const File directory(fd);
  for (const std::string& name : names_in(directory)) {
    const std::optional<pid_t> writer = writer_of(name);
    if (writer && process_has_ended(*writer)) remove_unless_locked(directory, name);
  }
}

File hold_while_writing(const File& archive) {
  if (::flock(archive.fd(), LOCK_EX | LOCK_NB) != 0) return File();
  // The lock belongs to the open file, which this second descriptor keeps open after the writer
  // has closed its own.
  return File(::fcntl(archive.fd(), F_DUPFD_CLOEXEC, 0));
}

}  // namespace lumenpage::backup

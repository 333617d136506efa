// An open descriptor, closed when it goes out of scope.
#pragma once

#include "base/result.h"

namespace lumenpage::library {

class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.release()) {}
  File& operator=(File&& other) noexcept;
  ~File();

  int fd() const { return fd_; }
  int release();
  // Closes now and reports the failure (a later destructor does nothing).
  Status close();

 private:
  int fd_ = -1;
};

// Data and metadata of the file, or a folder's entries, to the disk.
Status sync_file(const File& file);

}  // namespace lumenpage::library

#include "backup/sibling_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "library/entry_metadata.h"
#include "library/folder_walk.h"

namespace lumenpage::backup {

namespace {

// Seconds and nanoseconds as one decimal count of nanoseconds, without 64-bit overflow.
std::string nanoseconds_text(const std::timespec& now) {
  const auto seconds = static_cast<unsigned long long>(now.tv_sec);
  const auto nanos = static_cast<unsigned long long>(now.tv_nsec);
  if (seconds == 0) return std::to_string(nanos);
  std::string fraction = std::to_string(nanos);
  return std::to_string(seconds) + std::string(9 - fraction.size(), '0') + fraction;
}

}  // namespace

std::timespec system_wall_clock() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

std::string sibling_name(std::string_view prefix, const std::timespec& now, int attempt) {
  return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + nanoseconds_text(now) +
         "-" + std::to_string(attempt);
}

Result<std::filesystem::path> reserve_temporary_path(const std::filesystem::path& folder,
                                                     std::string_view prefix, WallClock clock) {
  const std::timespec now = clock();
  if (now.tv_sec < 0 || now.tv_nsec < 0 || now.tv_nsec >= 1'000'000'000) {
    return Error{"second time provided was later than self"};
  }
  for (int attempt = 0; attempt < kSiblingAttempts; ++attempt) {
    auto candidate = folder / sibling_name(prefix, now, attempt);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0) return candidate;
  }
  return Error{kNoFreeSibling};
}

Status check_safe_directory(const std::filesystem::path& local_data_folder, bool covers) {
  auto folder = library::open_library_folder(local_data_folder, covers, kUnsafeLibrary);
  if (!folder) return folder.error();
  return std::nullopt;
}

}  // namespace lumenpage::backup

/*
 * Builds and recognises sibling names of the form prefix-pid-nanoseconds-attempt, so that this
 * program's temporary files and folders can be told apart from anything else in a folder.
 * reserve_temporary_path reads the clock once and tries attempts 0 to kSiblingAttempts-1 through
 * sibling_name until stat finds nothing there. sibling_name_process parses such a name back with
 * take_dash and take_number and yields the process id it carries.
 */
#include "backup/sibling_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

#include "library/entry_metadata.h"
#include "library/folder_walk.h"

namespace lumenpage::backup {

namespace {

// Seconds and nanoseconds as one decimal count of nanoseconds, without 64-bit overflow.
std::string nanoseconds_text(const std::timespec& now) {
  const auto seconds = static_cast<unsigned long long>(now.tv_sec);
  const auto nanos = static_cast<unsigned long long>(now.tv_nsec);
  // For seconds 3 and nanos 5 the text is "3", eight zeros, then "5", giving "3000000005"; with
  // seconds 0 it is just the nanoseconds, so no leading zero appears.
  if (seconds == 0) return std::to_string(nanos);
  std::string fraction = std::to_string(nanos);
  return std::to_string(seconds) + std::string(9 - fraction.size(), '0') + fraction;
}

// The decimal number that `text` begins with up to the next "-" (or the end), without a leading
// zero unless it is 0; `text` is moved past it.
std::optional<std::string_view> take_number(std::string_view& text) {
  // Example: "12-3" yields "12" and leaves "-3"; without a dash find gives npos, which min turns
  // into the whole length.
  const std::size_t end = std::min(text.find('-'), text.size());
  const std::string_view digits = text.substr(0, end);
  // Leading zeros are refused so that each number has the one spelling that std::to_string writes.
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  text.remove_prefix(end);
  return digits;
}

bool take_dash(std::string_view& text) {
  if (!text.starts_with('-')) return false;
  text.remove_prefix(1);
  return true;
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

std::optional<pid_t> sibling_name_process(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  std::optional<std::string_view> process, nanoseconds, attempt;
  if (!take_dash(name) || !(process = take_number(name))) return std::nullopt;
  if (!take_dash(name) || !(nanoseconds = take_number(name))) return std::nullopt;
  // The name must end right after the attempt; any trailing text rejects it.
  if (!take_dash(name) || !(attempt = take_number(name)) || !name.empty()) return std::nullopt;
  // at most 39 digits: an unsigned 128-bit count
  if (nanoseconds->size() > 39 || attempt->size() > 2) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] =
      std::from_chars(process->data(), process->data() + process->size(), pid);
  // A process id too large for pid_t makes from_chars report an error, which rejects the name, as
  // does 0. Example: prefix "p" and name "p-42-5-0" give 42.
  if (error != std::errc() || end != process->data() + process->size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

Result<std::filesystem::path> reserve_temporary_path(const std::filesystem::path& folder,
                                                     std::string_view prefix, WallClock clock) {
  const std::timespec now = clock();
  // The clock's value is checked before formatting, since nanoseconds_text pads the fraction to
  // nine digits, which needs tv_nsec below one billion.
  if (now.tv_sec < 0 || now.tv_nsec < 0 || now.tv_nsec >= 1'000'000'000) {
    return Error{"second time provided was later than self"};
  }
  for (int attempt = 0; attempt < kSiblingAttempts; ++attempt) {
    auto candidate = folder / sibling_name(prefix, now, attempt);
    struct stat info {};
    // The first candidate that stat cannot find is returned; nothing is created here.
    if (::stat(candidate.c_str(), &info) != 0) return candidate;
  }
  return Error{kNoFreeSibling};
}

Status check_safe_directory(const std::filesystem::path& local_data_folder, bool covers) {
  // The folder is opened only to test it; the opened handle is dropped at once and only its error
  // text is kept.
  auto folder = library::open_library_folder(local_data_folder, covers, kUnsafeLibrary);
  if (!folder) return folder.error();
  return std::nullopt;
}

}  // namespace lumenpage::backup

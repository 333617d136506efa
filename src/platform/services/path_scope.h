// The file-access scope: the allow and deny patterns of the context with "$APPLOCALDATA"
// resolved, plus the files picked in dialogs during this run. Shared by the dialog service
// (which adds) and the file-access service (which checks); safe to use from any thread.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/core/permissions.h"

namespace lumenpage::platform {

// `path` (absolute, without "..") with every link followed, also where the end does not exist
// yet; with `follow_last` false the last component itself is kept as it is.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path,
                                           bool follow_last = true);

// The kind of dialog a file was picked in.
enum class PickedIn { open_dialog, save_dialog };

class PathScope {
 public:
  // Replaces the patterns; "$APPLOCALDATA" stands for `local_data_folder`.
  void configure(const FileScope& scope, const std::filesystem::path& local_data_folder);
  // A file picked by the user, admitted for the rest of the run.
  void allow_file(const std::filesystem::path& path, PickedIn dialog = PickedIn::open_dialog);
  // A folder picked by the user: admitted with everything below it.
  void allow_directory(const std::filesystem::path& path);
  // True when the resolved `path` matches an allow pattern or a picked file and no deny pattern.
  bool is_allowed(const std::filesystem::path& resolved) const;
  // The same for picked files and folders alone, without the allow patterns.
  bool is_picked(const std::filesystem::path& resolved) const;
  // True when `path` is, as the dialog answered it, a file picked in a dialog of that kind.
  bool picked_in(const std::filesystem::path& path, PickedIn dialog) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
  std::set<std::filesystem::path> picked_;
  std::vector<std::filesystem::path> picked_folders_;
  std::set<std::pair<PickedIn, std::filesystem::path>> answered_;

  bool matches(const std::filesystem::path& resolved, bool patterns) const;
};

// Glob match of a whole path: "*" stays within one component, a "**" component spans any.
bool path_matches_pattern(std::string_view pattern, std::string_view path);

}  // namespace lumenpage::platform

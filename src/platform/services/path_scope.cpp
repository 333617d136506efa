/*
 * Decides whether a resolved path may be used. Deny patterns outweigh everything; next come files
 * and folders the user picked; allow patterns count only when is_allowed asks. Patterns are
 * absolute and are matched component by component with '*', '?' and '**'. configure expands a
 * leading $APPLOCALDATA to the resolved data folder. resolve_path follows symbolic links by hand,
 * so each path is compared in the same spelling the scope stores. One mutex guards every list, and
 * each check holds it for its whole scan.
 */
#include "platform/services/path_scope.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

#include "library/entry_metadata.h"

namespace lumenpage::platform {

namespace {

// This is how many links one resolution may follow before it fails with ELOOP.
constexpr int kMaxLinks = 40;

// Empty components are dropped, so "//a//b/" gives {"a","b"} and "/" gives nothing.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('/', start);
    // With no further '/', npos as the length takes the rest of the text.
    const auto part = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// "*" and "?" within one component.
bool component_matches(std::string_view pattern, std::string_view text) {
  // '*' tries every split from zero characters up. "b*k" against "book" matches 'b', then "k"
  // fails against "ook" and "ok" but matches "k".
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (component_matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != text.front()) return false;
  return component_matches(pattern.substr(1), text.substr(1));
}

bool components_match(const std::vector<std::string_view>& pattern, std::size_t p,
                      const std::vector<std::string_view>& path, std::size_t q) {
  if (p == pattern.size()) return q == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = q; skip <= path.size(); ++skip) {
      if (components_match(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  return q < path.size() && component_matches(pattern[p], path[q]) &&
         components_match(pattern, p + 1, path, q + 1);
}

// Only a leading variable is replaced; one anywhere else stays literal text.
std::string replace_base(std::string pattern, const std::string& base) {
  constexpr std::string_view kVariable = "$APPLOCALDATA";
  if (pattern.starts_with(kVariable)) pattern.replace(0, kVariable.size(), base);
  return pattern;
}

}  // namespace

bool path_matches_pattern(std::string_view pattern, std::string_view path) {
  // A relative pattern or path matches nothing.
  if (pattern.empty() || pattern.front() != '/' || path.empty() || path.front() != '/') {
    return false;
  }
  return components_match(split(pattern), 0, split(path), 0);
}

Result<std::filesystem::path> resolve_path(const std::filesystem::path& path, bool follow_last) {
  if (!path.is_absolute()) return Error{"not an absolute path"};
  std::deque<std::string> pending;
  // Components still to visit; a link's target is pushed in front of the rest.
  for (const auto& part : split(path.native())) pending.emplace_back(part);

  std::filesystem::path result = "/";
  bool exists = true;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {  // only from link targets: callers refuse ".." themselves
      // The parent of "/" is "/", so extra parent steps cannot climb above the root.
      result = result.parent_path();
      continue;
    }
    const auto candidate = result / part;
    // Once one component is missing, none after it can be a link, so the rest are appended as
    // written. With follow_last false, the last component is appended without an lstat.
    if (!exists || (pending.empty() && !follow_last)) {
      result = candidate;
      continue;
    }
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0) {
      // A missing component is not an error; any other lstat failure is.
      if (errno != ENOENT) return Error{library::os_error_text(errno)};
      exists = false;
      result = candidate;
      continue;
    }
    if (!S_ISLNK(info.st_mode)) {
      result = candidate;
      continue;
    }
    // The count runs over the whole resolution, so a chain of links counts each step.
    if (++links > kMaxLinks) return Error{library::os_error_text(ELOOP)};
    std::string target(4096, '\0');
    const ssize_t size = ::readlink(candidate.c_str(), target.data(), target.size());
    if (size < 0) return Error{library::os_error_text(errno)};
    // readlink writes no terminator; the length it returns sets the size.
    target.resize(static_cast<std::size_t>(size));
    // An absolute target restarts from the root, and a relative one continues from the link's
    // folder. For /a/l pointing to ../b, result /a becomes / and then /b.
    if (!target.empty() && target.front() == '/') result = "/";
    const auto parts = split(target);
    // Pushing the parts in reverse keeps their order at the front of the queue.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.emplace_front(*it);
  }
  return result;
}

void PathScope::configure(const FileScope& scope, const std::filesystem::path& local_data_folder) {
  // The folder itself may lie behind a link (a temporary folder, a moved home).
  auto base = resolve_path(local_data_folder);
  // If resolving fails, the folder is used as written.
  const std::string base_text = base ? base.value().string() : local_data_folder.string();
  // Both lists are replaced under the lock, so a check sees either the old patterns or the new
  // ones.
  std::lock_guard lock(mutex_);
  allow_.clear();
  deny_.clear();
  for (const auto& pattern : scope.allow) allow_.push_back(replace_base(pattern, base_text));
  for (const auto& pattern : scope.deny) deny_.push_back(replace_base(pattern, base_text));
}

void PathScope::allow_file(const std::filesystem::path& path, PickedIn dialog) {
  auto resolved = resolve_path(path.lexically_normal());
  std::lock_guard lock(mutex_);
  // The picked file is stored resolved for is_picked, while answered_ keeps the normalised
  // spelling as named, for picked_in.
  picked_.insert(resolved ? resolved.value() : path.lexically_normal());
  answered_.emplace(dialog, path.lexically_normal());
}

bool PathScope::picked_in(const std::filesystem::path& path, PickedIn dialog) const {
  std::lock_guard lock(mutex_);
  // This is an exact match of the dialog and the normalised path; links are not resolved here.
  return answered_.count({dialog, path.lexically_normal()}) != 0;
}

void PathScope::allow_directory(const std::filesystem::path& path) {
  auto resolved = resolve_path(path.lexically_normal());
  std::lock_guard lock(mutex_);
  picked_folders_.push_back(resolved ? resolved.value() : path.lexically_normal());
}

bool PathScope::is_allowed(const std::filesystem::path& resolved) const {
  return matches(resolved, true);
}

bool PathScope::is_picked(const std::filesystem::path& resolved) const {
  return matches(resolved, false);
}

bool PathScope::matches(const std::filesystem::path& resolved, bool patterns) const {
  const std::string text = resolved.string();
  std::lock_guard lock(mutex_);
  for (const auto& pattern : deny_) {
    if (path_matches_pattern(pattern, text)) return false;
  }
  // A picked file counts only as an exact match of its resolved path.
  if (picked_.count(resolved) != 0) return true;
  for (const auto& folder : picked_folders_) {
    // Folders match by whole components, not characters: a picked /books admits /books itself and
    // /books/a, but not /bookshelf.
    const auto end =
        std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end()).first;
    if (end == folder.end()) return true;
  }
  // Without patterns, only picked entries admit a path; data-folder paths go through is_allowed
  // instead.
  if (!patterns) return false;
  for (const auto& pattern : allow_) {
    if (path_matches_pattern(pattern, text)) return true;
  }
  return false;
}

}  // namespace lumenpage::platform

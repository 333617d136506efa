/*
 * Checks the path of a file command and records how to reach it. make first refuses odd spellings
 * and normalises the path, then sorts it into one of two kinds. A path below the local data
 * folder, as written or as resolved, is kept as components and must pass the scope's allow
 * patterns. Any other path is resolved with its links followed and must be one the user picked.
 * open_parent then opens the folder that holds the last component for either kind, and make_folder
 * builds on it.
 */
#include "platform/services/fs_request_path.h"

#include <fcntl.h>

#include <cerrno>

#include "library/entry_metadata.h"
#include "library/folder_walk.h"

namespace lumenpage::platform {

namespace {

using nlohmann::json;

// The components of `path` below `folder`, or nothing when it lies elsewhere.
std::optional<std::vector<std::string>> components_below(const std::filesystem::path& path,
                                                         const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;
  const auto relative = path.lexically_relative(folder);
  // An empty result or one that starts with ".." lies outside: relative to /data/app, /data/app/x
  // gives "x" while /data/other gives "../other".
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    // "." appears when the path equals the folder, which leaves an empty list that make refuses.
    if (part != ".") parts.push_back(part.string());
  }
  return parts;
}

}  // namespace

Result<FsRequestPath> FsRequestPath::make(const PathScope& scope,
                                          const std::filesystem::path& data_folder,
                                          const std::string& path, const json& options,
                                          bool follow_last) {
  std::filesystem::path full;
  const auto forbidden = [&](const std::filesystem::path& shown) {
    return Error{"forbidden path: " + shown.string()};
  };
  // An absent or null baseDir means the path is taken as given and must be absolute itself.
  const json* base_dir = nullptr;
  if (options.is_object()) {
    if (auto found = options.find("baseDir"); found != options.end() && !found->is_null()) {
      base_dir = &*found;
    }
  }
  if (base_dir != nullptr) {
    // Only "AppLocalData" is honoured; another string or any other JSON kind is refused with its
    // dumped text.
    if (!base_dir->is_string() || base_dir->get<std::string>() != "AppLocalData") {
      return Error{"unsupported base directory: " + base_dir->dump()};
    }
    if (data_folder.empty()) return Error{"unknown path"};
    full = data_folder / path;
  } else {
    full = path;
  }
  // Refuse rather than guess: no parent steps, no other separator, nothing relative.
  const bool odd = path.empty() || path.find('\0') != std::string::npos ||
                   path.find('\\') != std::string::npos || !full.is_absolute() ||
                   (base_dir != nullptr && std::filesystem::path(path).is_absolute());
  // ".." is looked for in the page's own text, so a parent step is caught even when the path is
  // later joined to the data folder.
  bool parent_step = false;
  for (const auto& part : std::filesystem::path(path)) parent_step |= part == "..";
  if (odd || parent_step) return forbidden(full);
  full = full.lexically_normal();
  // lexically_normal keeps a trailing separator as an empty filename, so "/a/b/" becomes "/a/b"
  // while "/" stays as it is.
  if (!full.has_filename() && full != full.root_path()) full = full.parent_path();

  FsRequestPath request;
  request.shown_ = full;
  request.data_folder_ = data_folder;
  // The scope's patterns name the data folder with its own links followed.
  auto resolved_data = resolve_path(data_folder.lexically_normal());
  // The folder as written is tried first, then its resolved form, so the page may name the data
  // folder in either spelling.
  auto below = components_below(full, data_folder.lexically_normal());
  if (!below && resolved_data) below = components_below(full, resolved_data.value());
  if (below) {
    // The scope checks the resolved folder joined with the components, the spelling its
    // $APPLOCALDATA patterns were expanded with; the data folder itself, with no components, is
    // refused.
    std::filesystem::path admitted = resolved_data ? resolved_data.value() : data_folder;
    for (const auto& part : *below) admitted /= part;
    if (below->empty() || !scope.is_allowed(admitted)) return forbidden(full);
    request.below_data_ = std::move(*below);
    request.name_ = request.below_data_.back();
    return request;
  }
  // With follow_last false a link at the end is kept as itself, so the command acts on the link
  // and not on its target.
  auto resolved = resolve_path(full, follow_last);
  if (!resolved || !scope.is_picked(resolved.value())) return forbidden(full);
  request.resolved_ = std::move(resolved.value());
  request.name_ = request.resolved_.filename().string();
  // A path that resolves to "/" has no filename and is refused.
  if (request.name_.empty()) return forbidden(full);
  return request;
}

std::string FsRequestPath::forbidden() const { return "forbidden path: " + shown_.string(); }

std::string FsRequestPath::failure(std::string_view what, const std::string& reason) const {
  // A forbidden answer from a lower step passes through unwrapped, so every refused link gives the
  // page the same text.
  if (reason == forbidden()) return reason;
  return "failed to " + std::string(what) + " at path: " + shown_.string() +
         " with error: " + reason;
}

Result<library::File> FsRequestPath::open_parent(bool create) const {
  if (below_data_.empty()) {
    // A picked path's links were already resolved in make, so its parent folder is opened directly
    // by name; create has no effect here.
    const int fd = ::open(resolved_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error{library::os_error_text(errno)};
    return library::File(fd);
  }
  // Every component but the last names a folder to open from the data folder; the forbidden text
  // is the answer when a link stands on the way.
  return library::open_folder_below(
      data_folder_, std::span(below_data_.data(), below_data_.size() - 1), forbidden(), create);
}

Result<library::File> FsRequestPath::make_folder() const {
  // The parent is opened with its missing data-folder folders made, then the last component is
  // opened or made inside it.
  auto parent = open_parent(true);
  if (!parent) return parent;
  return library::open_directory_at(parent.value(), name_, forbidden(), true);
}

}  // namespace lumenpage::platform

// The path of a file-access command, checked against the scope. A path in the local data folder
// is kept as its components below that folder and opened one at a time without following links,
// so a link planted on the way is refused; any other path must be a file (or lie in a folder)
// that the user picked, and its links are the user's own.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "library/file.h"
#include "platform/services/path_scope.h"

namespace lumenpage::platform {

class FsRequestPath {
 public:
  // `follow_last` false keeps a link at the last component itself (remove, mkdir).
  static Result<FsRequestPath> make(const PathScope& scope,
                                    const std::filesystem::path& data_folder,
                                    const std::string& path, const nlohmann::json& options,
                                    bool follow_last);

  // The path as the page named it, normalised.
  const std::filesystem::path& shown() const { return shown_; }
  // The last component.
  const std::string& name() const { return name_; }
  // "forbidden path: " and the shown path: the answer when a link stands on the way.
  std::string forbidden() const;
  // "failed to <what> at path: <shown> with error: <reason>", or the forbidden text as it is.
  std::string failure(std::string_view what, const std::string& reason) const;

  // The folder that holds the last component; with `create` the missing folders in the data
  // folder are made.
  Result<library::File> open_parent(bool create = false) const;
  // The named folder itself, made with every missing folder above it in the data folder.
  Result<library::File> make_folder() const;

 private:
  std::filesystem::path shown_;
  std::string name_;
  std::filesystem::path data_folder_;
  std::vector<std::string> below_data_;  // with name_ last; empty for a picked path
  std::filesystem::path resolved_;       // a picked path, its links followed
};

}  // namespace lumenpage::platform

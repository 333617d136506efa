// What the page asks of a dialog, read from the arguments of "plugin:dialog|open", "save" and
// "message". Every option is optional (missing or null), but one of another kind is refused with
// the framework's argument error rather than read as its default.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumenpage::platform {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// "open" and "save": the arguments' `options`.
struct FileDialogOptions {
  std::string title;
  std::string default_path;
  bool directory = false;  // "open" only
  bool multiple = false;   // "open" only
  std::vector<DialogFilter> filters;
};

// "message": its arguments themselves.
struct MessageOptions {
  std::string message;
  std::string title;
  std::string kind;                 // "info" (the default), "warning" or "error"
  std::vector<std::string> labels;  // the buttons' labels, the confirming one first
};

Result<FileDialogOptions> read_file_dialog_options(std::string_view command,
                                                   const nlohmann::json& arguments);
Result<MessageOptions> read_message_options(const nlohmann::json& arguments);

}  // namespace lumenpage::platform

// The command-grant table and the file-access scope that the application context carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace lumenpage::platform {

struct CommandGrant {
  std::string command;               // "plugin:<service>|<command>"
  std::vector<std::string> windows;  // window label patterns ("main")
};

struct FileScope {
  std::vector<std::string> allow;  // patterns with "$APPLOCALDATA" still in them
  std::vector<std::string> deny;
};

struct Permissions {
  std::vector<CommandGrant> grants;
  FileScope fs_scope;
};

// The compiled-in table and scope.
Permissions default_permissions();

// Empty when `command` may be sent from `window_label`; else "Command <name> not allowed by ACL".
Status check_command_permission(const Permissions& permissions, std::string_view command,
                                std::string_view window_label);

}  // namespace lumenpage::platform

/*
 * Builds the command grants and file scope from compiled-in JSON. It answers whether a window may
 * send a command by matching its label against each grant's patterns.
 */
#include "platform/core/permissions.h"

#include <nlohmann/json.hpp>

#include "platform/core/permissions_data.h"  // generated from config/permissions.json

namespace lumenpage::platform {

namespace {

// "*" matches any run of characters; everything else matches itself.
bool matches_label(std::string_view pattern, std::string_view label) {
  // Without a star the label must match exactly. Otherwise the text before the first star must
  // prefix the label, and the rest of the pattern is tried against every suffix, the empty one
  // included. For "win-*" against "win-2", the prefix fits and "" matches the final empty suffix.
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == label;
  const auto head = pattern.substr(0, star);
  if (label.substr(0, head.size()) != head) return false;
  const auto rest = pattern.substr(star + 1);
  for (std::size_t i = head.size(); i <= label.size(); ++i) {
    if (matches_label(rest, label.substr(i))) return true;
  }
  return false;
}

}  // namespace

Permissions default_permissions() {
  // parse and at throw on malformed JSON or a missing key, so a bad table throws rather than
  // giving an empty grant list.
  const auto data = nlohmann::json::parse(kPermissionsJson);
  Permissions permissions;
  for (const auto& grant : data.at("grants")) {
    permissions.grants.push_back({grant.at("command").get<std::string>(),
                                  grant.at("windows").get<std::vector<std::string>>()});
  }
  permissions.fs_scope.allow = data.at("fs_scope").at("allow").get<std::vector<std::string>>();
  permissions.fs_scope.deny = data.at("fs_scope").at("deny").get<std::vector<std::string>>();
  return permissions;
}

Status check_command_permission(const Permissions& permissions, std::string_view command,
                                std::string_view window_label) {
  // Every grant naming the command is consulted, so separate entries for one command add up. The
  // first matching pattern allows it.
  for (const auto& grant : permissions.grants) {
    if (grant.command != command) continue;
    for (const auto& pattern : grant.windows) {
      if (matches_label(pattern, window_label)) return std::nullopt;
    }
  }
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace lumenpage::platform

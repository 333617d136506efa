// Argument errors in the framework's wording, and typed getters that fail closed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/core/command.h"

namespace lumenpage::platform {

// "invalid args `<key>` for command `<command>`: <reason>"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
// "command <command> missing required key <key>"
std::string missing_key_reason(std::string_view command, std::string_view key);
// For a raw-bytes body where a JSON object was expected.
std::string bytes_payload_reason(std::string_view command, std::string_view key);
// The JSON reader's type error: "invalid type: integer `5`, expected a string".
std::string type_error_reason(const nlohmann::json& value, std::string_view expected);
std::string unexpected_description(const nlohmann::json& value);

// The JSON object of a request's body; a raw or malformed body is an argument error on `key`.
Result<nlohmann::json> parse_arguments(const CommandRequest& request, std::string_view command,
                                       std::string_view key);

// One JSON value nested at most json::kMaxDepth levels, or the reason it is refused.
Result<nlohmann::json> parse_bounded(std::string_view text);

// `key` as a string; missing, null and other kinds are argument errors.
Result<std::string> take_string(const nlohmann::json& arguments, std::string_view command,
                                std::string_view key);

}  // namespace lumenpage::platform

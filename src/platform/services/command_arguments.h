// The one reader of a command's arguments, with the framework's wording of argument errors.
// The host commands' getters scan the body's top level once without building a JSON tree, so
// that a cover of ten million numbers is read straight into bytes; the services, whose arguments
// nest, take the body as one bounded JSON object. Every getter fails closed.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json_cursor.h"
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

// One JSON value nested at most json::kMaxDepth levels, or the reason it is refused.
Result<nlohmann::json> parse_bounded(std::string_view text);

// Reads the body of `request` as the arguments of `command`; both must outlive it.
class CommandArguments {
 public:
  CommandArguments(const CommandRequest& request, std::string_view command);

  // The host commands' getters, key by key. A body of white space only has every key missing;
  // one that is not a JSON object is not valid JSON to them.
  // A JSON string.
  Result<std::string> text(std::string_view key) const;
  // A JSON array of integers from 0 to 255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;

  // The services' reading: the whole body as one JSON object. A raw body, text that is not
  // JSON, a value nested too deep or one of another kind is an argument error on `key`.
  Result<nlohmann::json> object(std::string_view key) const;

 private:
  // The raw text of `key`'s value, or the argument error.
  Result<std::string_view> value(std::string_view key) const;
  std::string error(std::string_view key, std::string_view reason) const {
    return argument_error(command_, key, reason);
  }

  std::string_view command_;
  std::string_view body_;
  bool raw_body_ = false;
  json::JsonCheck check_ = json::JsonCheck::well_formed;          // of the top-level scan
  std::vector<std::pair<std::string, std::string_view>> fields_;  // views into the body
};

// `key` of an object that CommandArguments::object read, as a string; missing, null and other
// kinds are argument errors.
Result<std::string> take_string(const nlohmann::json& arguments, std::string_view command,
                                std::string_view key);

// "[1,2,3]": the digits are written directly, without a JSON tree.
std::string encode_byte_array(std::span<const std::uint8_t> bytes);

}  // namespace lumenpage::platform

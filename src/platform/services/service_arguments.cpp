/*
 * Builds argument-error texts in one fixed wording, plus the helpers that read a command's JSON
 * arguments and fail with those texts. parse_arguments rejects raw-byte bodies and hands the text
 * to parse_bounded, which runs a syntax and depth check and then the real parse. It then demands
 * that the result be an object, from which take_string reads single keys. Each failure is an Error
 * whose reason is nested inside argument_error, e.g. "invalid args `path` for command `open`:
 * command open missing required key path".
 */
#include "platform/services/service_arguments.h"

#include "json/json_cursor.h"

namespace lumenpage::platform {

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

// Names the kind of a value that did not fit, e.g. integer 5 gives "integer `5`". Any kind not
// listed, objects included, is called "map".
std::string unexpected_description(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + json_text(value);
    case nlohmann::json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string type_error_reason(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + unexpected_description(value) + ", expected " + std::string(expected);
}

Result<nlohmann::json> parse_arguments(const CommandRequest& request, std::string_view command,
                                       std::string_view key) {
  // A raw-bytes body is refused before any parsing, since it cannot hold the JSON object the
  // getters read from.
  if (request.raw_body) {
    return Error{argument_error(command, key, bytes_payload_reason(command, key))};
  }
  auto arguments = parse_bounded(request.body);
  // The parser's own reason becomes the tail, e.g. "invalid args `path` for command `open`: the
  // arguments are not valid JSON".
  if (!arguments) return Error{argument_error(command, key, arguments.error())};
  // Well-formed JSON that is not an object, such as [1], fails as "invalid type: sequence,
  // expected a map".
  if (!arguments.value().is_object()) {
    return Error{argument_error(command, key, type_error_reason(arguments.value(), "a map"))};
  }
  return arguments;
}

Result<nlohmann::json> parse_bounded(std::string_view text) {
  // The shape check runs before the full parse, so text nested too deep is refused without being
  // built into a value.
  switch (json::check_json(text)) {
    case json::JsonCheck::malformed:
      return Error{"the arguments are not valid JSON"};
    case json::JsonCheck::too_deep:
      return Error{json::too_deep_reason()};
    case json::JsonCheck::well_formed:
      break;
  }
  // Parses with exceptions turned off; a discarded result covers text the check accepted but the
  // parser still rejects.
  auto arguments = nlohmann::json::parse(text, nullptr, false);
  if (arguments.is_discarded()) return Error{"the arguments are not valid JSON"};
  return arguments;
}

Result<std::string> take_string(const nlohmann::json& arguments, std::string_view command,
                                std::string_view key) {
  const auto found = arguments.find(std::string(key));
  if (found == arguments.end()) {
    return Error{argument_error(command, key, missing_key_reason(command, key))};
  }
  // A null value fails here too, e.g. "invalid type: null, expected a string".
  if (!found->is_string()) {
    return Error{argument_error(command, key, type_error_reason(*found, "a string"))};
  }
  return found->get<std::string>();
}

}  // namespace lumenpage::platform

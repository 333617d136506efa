/*
 * Reads the JSON body of a command and words its errors in one fixed style, such as "invalid args
 * `key` for command `cmd`: invalid type: …". A CommandArguments is built once per request: it
 * splits the top-level object into keys and the raw text of their values without building a tree,
 * and each accessor parses only the value asked for. Whole-body parses go through parse_bounded,
 * which checks nesting depth before nlohmann runs. Byte arrays are read and written by hand, digit
 * by digit.
 */
#include "platform/services/command_arguments.h"

#include <array>
#include <cstring>

namespace lumenpage::platform {

namespace {

// The one wording of a body that is not JSON.
constexpr std::string_view kNotJson = "the arguments are not valid JSON";

using Fields = std::vector<std::pair<std::string, std::string_view>>;

// The top-level object's keys with the raw text of their values; every value is checked.
json::JsonCheck read_fields(std::string_view body, Fields& fields) {
  // Every return below is malformed except a depth failure reported by the cursor and the final
  // well-formed one.
  constexpr auto malformed = json::JsonCheck::malformed;
  json::JsonCursor cursor(body);
  if (!cursor.consume('{')) return malformed;
  // "{}" is well formed with no fields; otherwise keys and values alternate until no "," follows.
  if (!cursor.consume('}')) {
    do {
      std::string key;
      if (!cursor.read_string(key) || !cursor.consume(':')) return malformed;
      cursor.skip_white_space();
      // The value's raw text starts here, after the white space, and ends where the cursor stops,
      // so `{"a": [1, 2]}` stores "[1, 2]" under "a".
      const std::size_t start = cursor.position();
      if (!cursor.skip_value(1)) return cursor.too_deep() ? json::JsonCheck::too_deep : malformed;
      // Repeated keys are all kept, in body order.
      fields.emplace_back(std::move(key), body.substr(start, cursor.position() - start));
    } while (cursor.consume(','));
    if (!cursor.consume('}')) return malformed;
  }
  cursor.skip_white_space();
  // Anything but white space after the closing brace makes the body malformed.
  return cursor.at_end() ? json::JsonCheck::well_formed : malformed;
}

nlohmann::json parse_value(std::string_view text) {
  // Parsed without exceptions: bad text yields a discarded value, which callers test.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  // For example ("open", "path", reason) gives "invalid args `path` for command `open`: " followed
  // by the reason.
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
      // Objects fall here and read as "map".
      return "map";
  }
}

std::string type_error_reason(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + unexpected_description(value) + ", expected " + std::string(expected);
}

Result<nlohmann::json> parse_bounded(std::string_view text) {
  // The bounded check runs first, so a body nested too deep is refused with its own reason before
  // nlohmann sees it.
  switch (json::check_json(text)) {
    case json::JsonCheck::malformed:
      return Error{std::string(kNotJson)};
    case json::JsonCheck::too_deep:
      return Error{json::too_deep_reason()};
    case json::JsonCheck::well_formed:
      break;
  }
  auto arguments = nlohmann::json::parse(text, nullptr, false);
  // Text the check passes but nlohmann still rejects gets the same not-JSON wording.
  if (arguments.is_discarded()) return Error{std::string(kNotJson)};
  return arguments;
}

Result<std::string> take_string(const nlohmann::json& arguments, std::string_view command,
                                std::string_view key) {
  // Works on an already parsed object; a missing key and a non-string value give the two different
  // reasons.
  const auto found = arguments.find(std::string(key));
  if (found == arguments.end()) {
    return Error{argument_error(command, key, missing_key_reason(command, key))};
  }
  if (!found->is_string()) {
    return Error{argument_error(command, key, type_error_reason(*found, "a string"))};
  }
  return found->get<std::string>();
}

CommandArguments::CommandArguments(const CommandRequest& request, std::string_view command)
    : command_(command), body_(request.body) {
  // A bytes payload has no keys; every accessor reports bytes_payload_reason instead of reading
  // the body.
  if (request.raw_body) {
    raw_body_ = true;
    return;
  }
  json::JsonCursor cursor(request.body);
  cursor.skip_white_space();
  if (cursor.at_end()) return;  // no body: every key is missing
  check_ = read_fields(request.body, fields_);
  // A bad body keeps no partial fields; the stored check_ lets value() report why.
  if (check_ != json::JsonCheck::well_formed) fields_.clear();
}

Result<nlohmann::json> CommandArguments::object(std::string_view key) const {
  if (raw_body_) return Error{error(key, bytes_payload_reason(command_, key))};
  // The whole body is parsed again here, apart from fields_, and must be an object.
  auto arguments = parse_bounded(body_);
  if (!arguments) return Error{error(key, arguments.error())};
  if (!arguments.value().is_object()) {
    return Error{error(key, type_error_reason(arguments.value(), "a map"))};
  }
  return arguments;
}

Result<std::string_view> CommandArguments::value(std::string_view key) const {
  if (raw_body_) return Error{error(key, bytes_payload_reason(command_, key))};
  if (check_ == json::JsonCheck::malformed) return Error{error(key, kNotJson)};
  if (check_ == json::JsonCheck::too_deep) return Error{error(key, json::too_deep_reason())};
  // The last of repeated keys wins, as in a parsed object.
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
    if (field->first == key) return field->second;
  }
  return Error{error(key, missing_key_reason(command_, key))};
}

Result<std::string> CommandArguments::text(std::string_view key) const {
  auto raw = value(key);
  if (!raw) return Error{raw.error()};
  // Only this value's text is parsed; it already passed the structural check, so a failure here is
  // an encoding problem.
  const auto parsed = parse_value(raw.value());
  if (parsed.is_discarded()) {
    // Well-formed escapes, but a lone surrogate.
    return Error{error(key, "invalid unicode in a string")};
  }
  if (!parsed.is_string()) return Error{error(key, type_error_reason(parsed, "a string"))};
  return parsed.get<std::string>();
}

Result<std::vector<std::uint8_t>> CommandArguments::bytes(std::string_view key) const {
  auto raw = value(key);
  if (!raw) return Error{raw.error()};
  const std::string_view text = raw.value();
  // Anything not starting with "[" is described by its parsed type, so `5` gives "invalid type:
  // integer `5`, expected a sequence".
  if (text.empty() || text.front() != '[') {
    return Error{error(key, type_error_reason(parse_value(text), "a sequence"))};
  }
  std::vector<std::uint8_t> bytes;
  // Each element takes at least two characters, a digit and a separator, so half the text bounds
  // the count.
  bytes.reserve(text.size() / 2);
  std::size_t i = 1;
  const auto blank = [&] {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
      ++i;
  };
  blank();
  // "[]" and "[ ]" give an empty vector.
  if (i < text.size() && text[i] == ']') return bytes;
  for (;;) {
    blank();
    // The usual element: one to three digits, then "," or "]".
    const std::size_t start = i;
    unsigned number = 0;
    // At most four digits are read, one more than a byte needs, so "1000" is seen as too long
    // instead of overflowing `number`.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      number = number * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    // Plain means one to three digits, with no leading zero, followed by something other than a
    // fraction, an exponent or a further digit. "[7,255]" is plain throughout, while "[07]" and
    // "[1.5]" go to the slow path, and "[256]" gets there through number > 255.
    const bool plain = digits > 0 && digits <= 3 && (digits == 1 || text[start] != '0') &&
                       i < text.size() && text[i] != '.' && text[i] != 'e' && text[i] != 'E' &&
                       !(text[i] >= '0' && text[i] <= '9');
    if (!plain || number > 255) {
      // Anything else: find the element's extent and word the error as the JSON reader does.
      json::JsonCursor element(text.substr(start));
      // The element's extent is found by skipping one JSON value from its start; "300" then
      // becomes "invalid value: integer `300`, expected u8".
      element.skip_value();
      const auto value_text = text.substr(start, element.position());
      const auto value = parse_value(value_text);
      std::string reason;
      if (value.is_number_integer() || value.is_number_unsigned()) {
        reason = "invalid value: integer `" + value.dump() + "`, expected u8";
      } else {
        reason = type_error_reason(value, "u8");
      }
      return Error{error(key, reason)};
    }
    bytes.push_back(static_cast<std::uint8_t>(number));
    blank();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    return bytes;  // the cursor has already checked that "]" closes the array
  }
}

std::string encode_byte_array(std::span<const std::uint8_t> bytes) {
  // Each entry: the digits and a "," in the first four bytes, the length in the last.
  static const auto kTable = [] {
    std::array<std::array<char, 8>, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
      const std::string digits = std::to_string(value) + ",";
      std::memcpy(table[value].data(), digits.data(), digits.size());
      table[value][7] = static_cast<char>(digits.size());
    }
    return table;
  }();
  // Each byte writes at most four characters, "255,", plus the two brackets, so the buffer never
  // grows; it is trimmed at the end.
  std::string out(bytes.size() * 4 + 2, '\0');
  char* p = out.data();
  *p++ = '[';
  for (const std::uint8_t byte : bytes) {
    const auto& entry = kTable[byte];
    // Four bytes are always copied, but p advances only by the entry's length, so the next entry
    // overwrites the spare ones; 7 writes "7," and advances 2.
    std::memcpy(p, entry.data(), 4);
    p += entry[7];
  }
  // For {7, 255} this leaves "[7,255" before the closing bracket; an empty span gives "[]".
  if (!bytes.empty()) --p;  // drop the last ","
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace lumenpage::platform

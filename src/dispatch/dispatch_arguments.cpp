/*
 * Reads a command's arguments from its JSON body without building a tree. The constructor scans
 * the top-level object once and keeps each key with a view of its value's raw text; each taker
 * then looks up one key and converts only that value. text() hands the value to nlohmann's parser,
 * while bytes() reads an array of small integers digit by digit and uses the parser only to word
 * an error. A raw body, or a body that is malformed or nested too deep, turns every lookup into an
 * argument error. The views point into request.body, so the request must outlive the object.
 */
#include "dispatch/dispatch_arguments.h"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "json/json_cursor.h"
#include "platform/services/data_paths.h"
#include "platform/services/service_arguments.h"

namespace lumenpage::app {

namespace {

using platform::argument_error;

using Fields = std::vector<std::pair<std::string, std::string_view>>;

// The top-level object's keys with the raw text of their values; every value is checked.
json::JsonCheck read_fields(std::string_view body, Fields& fields) {
  constexpr auto malformed = json::JsonCheck::malformed;
  json::JsonCursor cursor(body);
  if (!cursor.consume('{')) return malformed;
  if (!cursor.consume('}')) {
    do {
      std::string key;
      if (!cursor.read_string(key) || !cursor.consume(':')) return malformed;
      cursor.skip_white_space();
      const std::size_t start = cursor.position();
      // The value sits inside the top-level object, so one level is counted for it: with kMaxDepth
      // 128, a value may itself nest 127 levels.
      if (!cursor.skip_value(1)) return cursor.too_deep() ? json::JsonCheck::too_deep : malformed;
      // White space was skipped before `start`, and skip_value stops right after the value, so the
      // view holds the value's text with nothing around it.
      fields.emplace_back(std::move(key), body.substr(start, cursor.position() - start));
    } while (cursor.consume(','));
    if (!cursor.consume('}')) return malformed;
  }
  cursor.skip_white_space();
  return cursor.at_end() ? json::JsonCheck::well_formed : malformed;
}

nlohmann::json parse_value(std::string_view text) {
  // With exceptions off, bad text yields a discarded value instead of a throw; callers test
  // is_discarded or the value's type.
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace

CommandArguments::CommandArguments(const platform::CommandRequest& request) {
  if (request.raw_body) {
    raw_body_ = true;
    return;
  }
  json::JsonCursor cursor(request.body);
  cursor.skip_white_space();
  if (cursor.at_end()) return;  // no body: every key is missing
  check_ = read_fields(request.body, fields_);
  if (check_ != json::JsonCheck::well_formed) fields_.clear();
}

Result<std::string_view> CommandArguments::value(std::string_view command,
                                                 std::string_view key) const {
  if (raw_body_) {
    return Error{argument_error(command, key, platform::bytes_payload_reason(command, key))};
  }
  if (check_ == json::JsonCheck::malformed) {
    return Error{argument_error(command, key, "the arguments are not valid JSON")};
  }
  if (check_ == json::JsonCheck::too_deep) {
    return Error{argument_error(command, key, json::too_deep_reason())};
  }
  // The last of repeated keys wins, as in a parsed object.
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
    if (field->first == key) return field->second;
  }
  return Error{argument_error(command, key, platform::missing_key_reason(command, key))};
}

Result<std::filesystem::path> CommandArguments::app(std::string_view) const {
  return platform::local_data_folder();
}

Result<std::string> CommandArguments::text(std::string_view command, std::string_view key) const {
  auto raw = value(command, key);
  if (!raw) return Error{raw.error()};
  const auto parsed = parse_value(raw.value());
  if (parsed.is_discarded()) {
    // Well-formed escapes, but a lone surrogate.
    return Error{argument_error(command, key, "invalid unicode in a string")};
  }
  if (!parsed.is_string()) {
    return Error{argument_error(command, key, platform::type_error_reason(parsed, "a string"))};
  }
  return parsed.get<std::string>();
}

Result<std::vector<std::uint8_t>> CommandArguments::bytes(std::string_view command,
                                                          std::string_view key) const {
  auto raw = value(command, key);
  if (!raw) return Error{raw.error()};
  const std::string_view text = raw.value();
  if (text.empty() || text.front() != '[') {
    return Error{
        argument_error(command, key, platform::type_error_reason(parse_value(text), "a sequence"))};
  }
  std::vector<std::uint8_t> bytes;
  // Each element takes at least two bytes ("0,"), so half the text is enough room: "[1,2]" is 5
  // bytes and holds 2.
  bytes.reserve(text.size() / 2);
  std::size_t i = 1;
  const auto blank = [&] {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
      ++i;
  };
  blank();
  if (i < text.size() && text[i] == ']') return bytes;
  for (;;) {
    blank();
    // The usual element: one to three digits, then "," or "]".
    const std::size_t start = i;
    unsigned number = 0;
    // At most four digits are read, so `number` stays below 10000, and a fourth digit is enough to
    // mark the element as not plain.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      number = number * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    // Plain means one to three digits without a leading zero, followed by a byte that is not a
    // fraction, an exponent or another digit. "42," is plain, while "-1", "007", "1.5" and "1e2"
    // take the slow path below.
    const bool plain = digits > 0 && digits <= 3 && (digits == 1 || text[start] != '0') &&
                       i < text.size() && text[i] != '.' && text[i] != 'e' && text[i] != 'E' &&
                       !(text[i] >= '0' && text[i] <= '9');
    if (!plain || number > 255) {
      // Anything else: find the element's extent and word the error as the JSON reader does.
      json::JsonCursor element(text.substr(start));
      element.skip_value();
      const auto value_text = text.substr(start, element.position());
      const auto value = parse_value(value_text);
      std::string reason;
      // "256" is plain but over 255, so it gives "invalid value: integer `256`, expected u8"; a
      // string or a float gets the type wording instead.
      if (value.is_number_integer() || value.is_number_unsigned()) {
        reason = "invalid value: integer `" + value.dump() + "`, expected u8";
      } else {
        reason = platform::type_error_reason(value, "u8");
      }
      return Error{argument_error(command, key, reason)};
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
  // Four bytes per input byte cover the longest entry, "255,", and two more hold the brackets; the
  // string is cut to the written length at the end.
  std::string out(bytes.size() * 4 + 2, '\0');
  char* p = out.data();
  *p++ = '[';
  for (const std::uint8_t byte : bytes) {
    const auto& entry = kTable[byte];
    // Four bytes are always copied, but `p` moves only by the entry's length, so the spare bytes
    // are overwritten by the next entry. For {7, 200} this gives "[7,200," before the last comma
    // is dropped.
    std::memcpy(p, entry.data(), 4);
    p += entry[7];
  }
  if (!bytes.empty()) --p;  // drop the last ","
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace lumenpage::app

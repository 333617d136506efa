/*
 * Reads a command's JSON argument body without building a whole JSON document. The Scanner checks
 * the syntax of the top-level object once, in the constructor, and keeps each key with the raw
 * text of its value. nlohmann::json is then used only to decode escaped keys and the one value a
 * caller asks for. value, text and bytes look up a key and convert its text; bytes reads plain
 * 0–255 elements itself and calls the JSON reader only to word an error. encode_byte_array goes
 * the other way and writes bytes as a JSON array from a table of precomputed digit strings.
 */
#include "app/dispatch_arguments.h"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"

namespace lumenpage::app {

namespace {

using library::Error;
using platform::argument_error;

// Limit on skip_value's recursion depth. A value nested more than 512 levels below the scanned one
// is refused, so a deeply nested body fails instead of exhausting the stack.
constexpr int kMaxDepth = 512;

// Checks and skips JSON values; only the top-level object's keys are kept.
class Scanner {
 public:
  // The scanner holds only a cursor and an end pointer into `text`, so that text must stay alive
  // while it scans.
  explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  void skip_blanks() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool at_end() const { return p_ == end_; }
  const char* position() const { return p_; }
  // take consumes `c` only when it is the next character and otherwise leaves the cursor alone.
  // Callers rely on this to try alternatives, as in take('+') followed by take('-').
  bool take(char c) {
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  bool skip_string() {
    if (!take('"')) return false;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_++);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (p_ == end_) return false;
        const char escaped = *p_++;
        if (escaped == 'u') {
          for (int i = 0; i < 4; ++i, ++p_) {
            if (p_ == end_ || !std::isxdigit(static_cast<unsigned char>(*p_))) return false;
          }
        } else if (std::strchr("\"\\/bfnrt", escaped) == nullptr || escaped == '\0') {
          return false;
        }
      }
    }
    return false;
  }

  // Follows the JSON number grammar: an optional minus, then a lone 0 or a run of digits, an
  // optional fraction and an optional exponent. "-0.5e+3" passes. "1." and "1e" fail. In "01" only
  // the 0 is consumed, so the caller then fails on the unexpected '1'.
  bool skip_number() {
    take('-');
    // The empty branch is deliberate: after a leading zero the integer part ends.
    if (take('0')) {
    } else if (!skip_digits()) {
      return false;
    }
    if (take('.') && !skip_digits()) return false;
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (!take('+')) take('-');
      if (!skip_digits()) return false;
    }
    return true;
  }

  // Chooses the grammar from the first character. An empty container closes at once. Otherwise
  // each element is checked recursively, with a string key and ':' before it inside objects. A
  // trailing comma fails: in "[1,]" the ']' reaches skip_number and is refused.
  bool skip_value(int depth = 0) {
    if (depth > kMaxDepth) return false;
    skip_blanks();
    if (p_ == end_) return false;
    switch (*p_) {
      case '"':
        return skip_string();
      case '{':
      case '[': {
        const char close = *p_ == '{' ? '}' : ']';
        const bool object = close == '}';
        ++p_;
        skip_blanks();
        if (take(close)) return true;
        for (;;) {
          if (object) {
            skip_blanks();
            if (!skip_string()) return false;
            skip_blanks();
            if (!take(':')) return false;
          }
          if (!skip_value(depth + 1)) return false;
          skip_blanks();
          if (take(close)) return true;
          if (!take(',')) return false;
        }
      }
      case 't':
        return skip_word("true");
      case 'f':
        return skip_word("false");
      case 'n':
        return skip_word("null");
      default:
        // Anything that starts no other value is tried as a number, so a stray character fails
        // here.
        return skip_number();
    }
  }

 private:
  bool skip_digits() {
    const char* start = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ > start;
  }
  bool skip_word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  const char* p_;
  const char* end_;
};

// The key text of a checked JSON string (quotes included).
std::string decode_key(std::string_view quoted) {
  if (quoted.find('\\') == std::string_view::npos) {
    return std::string(quoted.substr(1, quoted.size() - 2));
  }
  // The third argument turns exceptions off, so bad input gives a discarded value instead of
  // throwing.
  auto parsed = nlohmann::json::parse(quoted, nullptr, false);
  return parsed.is_string() ? parsed.get<std::string>() : std::string();
}

nlohmann::json parse_value(std::string_view text) {
  return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace

// A raw body returns at once, and every lookup then reports the bytes-payload reason. A blank body
// is not malformed and has no fields, so every key reads as missing. Any error inside the object
// clears the fields collected so far and sets malformed_, so lookups never see part of an object.
CommandArguments::CommandArguments(const platform::CommandRequest& request) {
  if (request.raw_body) {
    raw_body_ = true;
    return;
  }
  Scanner scanner(request.body);
  scanner.skip_blanks();
  if (scanner.at_end()) return;  // no body: every key is missing
  if (!scanner.take('{')) {
    malformed_ = true;
    return;
  }
  scanner.skip_blanks();
  if (!scanner.take('}')) {
    for (;;) {
      scanner.skip_blanks();
      const char* key_start = scanner.position();
      if (!scanner.skip_string()) break;
      std::string key = decode_key(std::string_view(key_start, scanner.position() - key_start));
      scanner.skip_blanks();
      if (!scanner.take(':')) break;
      scanner.skip_blanks();
      const char* value_start = scanner.position();
      if (!scanner.skip_value()) break;
      fields_.emplace_back(std::move(key),
                           std::string_view(value_start, scanner.position() - value_start));
      scanner.skip_blanks();
      // The closing brace must be followed only by blanks. "{} x" and "{"a":1} 2" are malformed.
      if (scanner.take('}')) {
        scanner.skip_blanks();
        if (scanner.at_end()) return;
        break;
      }
      if (!scanner.take(',')) break;
    }
    malformed_ = true;
    fields_.clear();
    return;
  }
  scanner.skip_blanks();
  malformed_ = !scanner.at_end();
}

// Errors are chosen in a fixed order: raw body, then malformed JSON, then a missing key.
library::Result<std::string_view> CommandArguments::value(std::string_view command,
                                                          std::string_view key) const {
  if (raw_body_) {
    return Error{argument_error(command, key, platform::bytes_payload_reason(command, key))};
  }
  if (malformed_) return Error{argument_error(command, key, "the arguments are not valid JSON")};
  // The last of repeated keys wins, as in a parsed object.
  for (auto field = fields_.rbegin(); field != fields_.rend(); ++field) {
    if (field->first == key) return field->second;
  }
  return Error{argument_error(command, key, platform::missing_key_reason(command, key))};
}

// The command name is ignored. The answer is the local data folder, whatever the arguments hold.
library::Result<std::filesystem::path> CommandArguments::app(std::string_view) const {
  return platform::local_data_folder();
}

// Parses only the stored span for `key`. A value of any other JSON type, such as 5, gets the
// type-error wording with "a string" as the expected type.
library::Result<std::string> CommandArguments::text(std::string_view command,
                                                    std::string_view key) const {
  auto raw = value(command, key);
  if (!raw) return Error{raw.error()};
  const auto parsed = parse_value(raw.value());
  if (parsed.is_discarded()) {
    // Valid JSON syntax but not UTF-8.
    return Error{argument_error(command, key, "invalid unicode in a string")};
  }
  if (!parsed.is_string()) {
    return Error{argument_error(command, key, platform::type_error_reason(parsed, "a string"))};
  }
  return parsed.get<std::string>();
}

// Decodes a JSON array of bytes. "[12, 255]" gives {12, 255} and "[]" gives an empty vector. An
// element that is not a plain integer from 0 to 255 makes the whole call fail.
library::Result<std::vector<std::uint8_t>> CommandArguments::bytes(std::string_view command,
                                                                   std::string_view key) const {
  auto raw = value(command, key);
  if (!raw) return Error{raw.error()};
  const std::string_view text = raw.value();
  if (text.empty() || text.front() != '[') {
    return Error{
        argument_error(command, key, platform::type_error_reason(parse_value(text), "a sequence"))};
  }
  std::vector<std::uint8_t> bytes;
  // Every element takes at least two characters (a digit and a separator), so half the text length
  // is an upper bound on the count. "[1,2]" reserves 2.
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
    // At most four digits are read, so `number` cannot overflow on a long digit run. Four digits
    // always fail the plain test below.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      number = number * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    const std::size_t digits = i - start;
    // Plain means one to three digits, no leading zero unless the number is a single digit, and a
    // next character that does not continue the number as a fraction, an exponent or another
    // digit.
    const bool plain = digits > 0 && digits <= 3 && (digits == 1 || text[start] != '0') &&
                       i < text.size() && text[i] != '.' && text[i] != 'e' && text[i] != 'E' &&
                       !(text[i] >= '0' && text[i] <= '9');
    // Examples of the fallback: "-1" reads no digits and reports "invalid value: integer `-1`,
    // expected u8"; "256" reports integer `256`; "1.5" gets the type-error wording with "u8" as
    // the expected type.
    if (!plain || number > 255) {
      // Anything else: find the element's extent and word the error as the JSON reader does.
      Scanner element(text.substr(start));
      element.skip_value();
      // The span runs from the element's start to where the scanner stopped, measured back from
      // the start of `text`.
      const auto value_text = text.substr(start, element.position() - text.data() - start);
      const auto value = parse_value(value_text);
      std::string reason;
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
    return bytes;  // the scanner has already checked that "]" closes the array
  }
}

// Writes bytes as a JSON array. Each byte copies a fixed four-byte table entry, then the cursor
// advances only by that entry's real length. For {7, 200}: '[' is written, "7," moves the cursor
// 2, "200," moves it 4, the last ',' is dropped and ']' is added, giving "[7,200]".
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
  // Four bytes per input byte plus the two brackets is enough, because no entry is longer than
  // "255," and each four-byte copy starts at the cursor.
  std::string out(bytes.size() * 4 + 2, '\0');
  char* p = out.data();
  *p++ = '[';
  for (const std::uint8_t byte : bytes) {
    const auto& entry = kTable[byte];
    std::memcpy(p, entry.data(), 4);
    p += entry[7];
  }
  // With no bytes, no ',' was written, so the result is "[]".
  if (!bytes.empty()) --p;  // drop the last ","
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace lumenpage::app

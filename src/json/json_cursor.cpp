/*
 * JsonCursor walks a string_view with one position. consume and the read_ methods skip white space
 * first and return false (or nullopt) on anything outside the JSON grammar; the position is not
 * rewound on failure. skip_value checks one whole value without building anything: it keeps its
 * open arrays and objects on a heap vector and refuses to open one more once max_depth_ is
 * reached. scan_string decodes for read_string but only validates for skip_value, so skipped
 * strings accept escapes that read_string refuses. check_json applies skip_value to a whole text.
 */
#include "json/json_cursor.h"

#include <vector>

#include "base/text_encoding.h"

namespace lumenpage::json {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// U+00E9 takes the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving
// 0xA9.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace

void JsonCursor::skip_white_space() {
  while (position_ < text_.size()) {
    const char c = text_[position_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++position_;
  }
}

bool JsonCursor::consume(char c) {
  skip_white_space();
  if (peek() != c || at_end()) return false;
  ++position_;
  return true;
}

bool JsonCursor::read_string(std::string& out) {
  out.clear();
  skip_white_space();
  return scan_string(&out);
}

bool JsonCursor::read_null() {
  skip_white_space();
  return scan_literal("null");
}

std::optional<std::uint64_t> JsonCursor::read_unsigned(std::uint64_t max) {
  skip_white_space();
  if (at_end() || !is_digit(peek())) return std::nullopt;  // negative numbers included
  std::uint64_t value = 0;
  // A leading zero is taken alone; a digit after it, as in "01", is refused by the check below.
  if (peek() == '0') {
    ++position_;
  } else {
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // The check comes before multiplying: value * 10 + digit exceeds UINT64_MAX exactly when
      // value is above (UINT64_MAX - digit) / 10.
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++position_;
    }
  }
  const char next = peek();
  if (!at_end() && (next == '.' || next == 'e' || next == 'E' || is_digit(next))) {
    return std::nullopt;
  }
  if (value > max) return std::nullopt;
  return value;
}

bool JsonCursor::skip_value(std::size_t enclosing) {
  // Iterative, so that nesting depth costs memory, not stack.
  std::vector<char> open;
  for (;;) {
    skip_white_space();
    const char c = peek();
    if (at_end()) return false;
    bool value_done = true;
    if (c == '{' || c == '[') {
      // Depth counts the containers already open, including the caller's. With max_depth_ 128 and
      // enclosing 0, 128 levels pass and the 129th opening bracket is refused.
      if (enclosing + open.size() >= max_depth_) {
        too_deep_ = true;
        return false;
      }
      ++position_;
      skip_white_space();
      // An empty container is closed at once and never pushed, so it completes a value just as a
      // scalar does.
      if (c == '{' && peek() == '}' && !at_end()) {
        ++position_;
      } else if (c == '[' && peek() == ']' && !at_end()) {
        ++position_;
      } else {
        // An object's first key and colon are read here, so the next pass of the loop reads its
        // first value.
        if (c == '{' && !(scan_string(nullptr) && consume(':'))) return false;
        open.push_back(c);
        value_done = false;
      }
    } else if (c == '"') {
      if (!scan_string(nullptr)) return false;
    } else if (c == 't') {
      if (!scan_literal("true")) return false;
    } else if (c == 'f') {
      if (!scan_literal("false")) return false;
    } else if (c == 'n') {
      if (!scan_literal("null")) return false;
    } else if (c == '-' || is_digit(c)) {
      if (!scan_number()) return false;
    } else {
      return false;
    }
    if (!value_done) continue;
    // Close every container that ends here; stop at the next element.
    for (;;) {
      if (open.empty()) return true;
      skip_white_space();
      if (consume(',')) {
        if (open.back() == '{') {
          skip_white_space();
          // After a comma inside an object, the next key and colon come before the value. A
          // trailing comma, as in "[1,]", fails when the loop finds no value.
          if (!(scan_string(nullptr) && consume(':'))) return false;
        }
        break;
      }
      if (!consume(open.back() == '{' ? '}' : ']')) return false;
      open.pop_back();
    }
  }
}

bool JsonCursor::scan_literal(std::string_view word) {
  // substr clamps at the end of the text, so a cut-off literal such as "nul" fails instead of
  // reading past it.
  if (text_.substr(position_, word.size()) != word) return false;
  position_ += word.size();
  return true;
}

bool JsonCursor::scan_number() {
  if (peek() == '-' && !at_end()) ++position_;
  if (at_end() || !is_digit(peek())) return false;
  // JSON numbers have no leading zeros: "01" scans as "0" and leaves "1", which the caller then
  // meets where a separator must be.
  if (peek() == '0') {
    ++position_;
  } else {
    while (!at_end() && is_digit(peek())) ++position_;
  }
  if (!at_end() && peek() == '.') {
    ++position_;
    if (at_end() || !is_digit(peek())) return false;
    while (!at_end() && is_digit(peek())) ++position_;
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++position_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
    if (at_end() || !is_digit(peek())) return false;
    while (!at_end() && is_digit(peek())) ++position_;
  }
  return true;
}

bool JsonCursor::scan_hex4(std::uint32_t& unit) {
  if (text_.size() - position_ < 4) return false;
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit_value(text_[position_ + i]);
    if (digit < 0) return false;
    unit = unit * 16 + static_cast<std::uint32_t>(digit);
  }
  position_ += 4;
  return true;
}

bool JsonCursor::scan_utf8_sequence(std::string* out) {
  const int length = utf8_sequence(text_, position_);
  if (length < 0) return false;
  if (out != nullptr) out->append(text_.substr(position_, static_cast<std::size_t>(length)));
  position_ += static_cast<std::size_t>(length);
  return true;
}

// With `out` the text is decoded and must be valid Unicode; without it (a skipped value) the
// escapes need only be well-formed.
bool JsonCursor::scan_string(std::string* out) {
  if (at_end() || peek() != '"') return false;
  ++position_;
  for (;;) {
    if (at_end()) return false;
    const auto c = static_cast<unsigned char>(text_[position_]);
    if (c == '"') {
      ++position_;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      if (!scan_utf8_sequence(out)) return false;
      continue;
    }
    if (c != '\\') {
      if (out != nullptr) out->push_back(static_cast<char>(c));
      ++position_;
      continue;
    }
    ++position_;
    if (at_end()) return false;
    const char escape = text_[position_++];
    if (escape == 'u') {
      std::uint32_t unit = 0;
      if (!scan_hex4(unit)) return false;
      // Skipped strings continue here, so surrogates are checked only when decoding.
      if (out == nullptr) continue;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        std::uint32_t low = 0;
        if (!scan_literal("\\u") || !scan_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(*out, unit);
      continue;
    }
    // The two tables are parallel: the escape's index in the first picks the decoded byte in the
    // second, and any other escape letter is refused.
    constexpr std::string_view kEscapes = "\"\\/bfnrt";
    constexpr std::string_view kDecoded = "\"\\/\b\f\n\r\t";
    const auto which = kEscapes.find(escape);
    if (which == std::string_view::npos) return false;
    const char decoded = kDecoded[which];
    if (out != nullptr) out->push_back(decoded);
  }
}

JsonCheck check_json(std::string_view text) {
  JsonCursor cursor(text);
  if (!cursor.skip_value()) return cursor.too_deep() ? JsonCheck::too_deep : JsonCheck::malformed;
  cursor.skip_white_space();
  return cursor.at_end() ? JsonCheck::well_formed : JsonCheck::malformed;
}

std::string too_deep_reason() {
  return "the arguments nest arrays and objects deeper than " + std::to_string(kMaxDepth) +
         " levels";
}

}  // namespace lumenpage::json

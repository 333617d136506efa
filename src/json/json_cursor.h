// A strict, single-pass JSON reader over text in memory (RFC 8259): the caller asks for the
// value it expects next, and may skip any well-formed value nested up to kMaxDepth levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumenpage::json {

// The deepest nesting of arrays and objects that the host reads from the page. The page's own
// requests nest a handful of levels; a deeper value is refused before anything copies it
// (copies and dumps of parsed values recurse once per level).
inline constexpr std::size_t kMaxDepth = 128;

enum class JsonCheck { well_formed, malformed, too_deep };

// Whether `text` is one JSON value (with white space around it) nested at most kMaxDepth levels.
JsonCheck check_json(std::string_view text);

// The reason given for a value nested deeper than kMaxDepth.
std::string too_deep_reason();

class JsonCursor {
 public:
  // `max_depth` bounds skip_value; a reader that copies nothing may lift it.
  explicit JsonCursor(std::string_view text, std::size_t max_depth = kMaxDepth)
      : text_(text), max_depth_(max_depth) {}

  // Space, tab, line feed and carriage return.
  void skip_white_space();
  // The next byte without consuming it, or '\0' at the end.
  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  bool at_end() const { return position_ >= text_.size(); }
  // Consumes `c` when it is the next byte (after white space).
  bool consume(char c);
  // A JSON string with its escapes decoded into UTF-8; lone surrogates are refused.
  bool read_string(std::string& out);
  // `null`.
  bool read_null();
  // A non-negative integer without fraction or exponent, at most `max`.
  std::optional<std::uint64_t> read_unsigned(std::uint64_t max);
  // Any one well-formed value that, inside `enclosing` open containers, nests at most max_depth
  // levels in all; too_deep() tells a refusal for depth from malformed text.
  bool skip_value(std::size_t enclosing = 0);
  bool too_deep() const { return too_deep_; }

  std::size_t position() const { return position_; }

 private:
  bool scan_string(std::string* out);
  bool scan_literal(std::string_view word);
  bool scan_number();
  bool scan_hex4(std::uint32_t& unit);
  bool scan_utf8_sequence(std::string* out);

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t max_depth_;
  bool too_deep_ = false;
};

}  // namespace lumenpage::json

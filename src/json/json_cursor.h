// A strict, single-pass JSON reader over text in memory (RFC 8259): the caller asks for the
// value it expects next, and may skip any well-formed value without limit on its depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumenpage::json {

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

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
  // Any one well-formed value, nested to any depth.
  bool skip_value();

  std::size_t position() const { return position_; }

 private:
  bool scan_string(std::string* out);
  bool scan_literal(std::string_view word);
  bool scan_number();
  bool scan_hex4(std::uint32_t& unit);
  bool scan_utf8_sequence(std::string* out);

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace lumenpage::json

// The byte-level rules of text that several layers apply to what comes from outside: hex
// digits and well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF).
#pragma once

#include <cstddef>
#include <string_view>

namespace lumenpage {

// The value of a hexadecimal digit in either case, or -1.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `at`; when none starts
// there, minus the length of the longest start of one that the bytes make (at least 1), which
// a lossy reading replaces by one replacement character. `at` lies inside `text`.
int utf8_sequence(std::string_view text, std::size_t at);

bool is_valid_utf8(std::string_view text);

}  // namespace lumenpage

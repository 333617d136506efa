// Helpers that write C++ source text for the generators.
#pragma once

#include <string>
#include <string_view>

namespace lumenpage::tools {

// A C++ string literal holding exactly `bytes` (octal escapes never swallow a following digit).
inline std::string cpp_string(std::string_view bytes) {
  static const char* digits = "01234567";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      out += digits[(c >> 6) & 7];
      out += digits[(c >> 3) & 7];
      out += digits[c & 7];
    }
  }
  out += '"';
  return out;
}

// The body of an unsigned char array initialiser.
inline std::string cpp_byte_list(std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 5 + bytes.size() / 20);
  std::size_t n = 0;
  for (unsigned char c : bytes) {
    out += "0x";
    out += hex[c >> 4];
    out += hex[c & 15];
    out += ++n % 20 == 0 ? ",\n" : ",";
  }
  return out;
}

}  // namespace lumenpage::tools

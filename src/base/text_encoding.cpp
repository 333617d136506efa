/*
 * Checks UTF-8 byte by byte. utf8_sequence measures or rejects one sequence from its lead byte and
 * the allowed range of its second byte, and is_valid_utf8 walks the text with it.
 */
#include "base/text_encoding.h"

#include <cstdint>

namespace lumenpage {

int utf8_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  // Only the second byte has a narrowed range; every later continuation byte must lie in 0x80 to
  // 0xBF.
  std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    // Example: E0 80 fails at k=1 and gives -1; E2 82 at the end of the text gives -2.
    if (at + k >= text.size()) return -k;
    const std::uint8_t next = byte(at + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return -k;
  }
  return length;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const int length = utf8_sequence(text, i);
    if (length < 0) return false;
    i += static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace lumenpage

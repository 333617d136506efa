/*
 * Checks a cover's leading bytes against the fixed signature of the format its extension names,
 * and checks an extension against the allowed list. Both compare exact bytes, so an extension must
 * already be lower case to match.
 */
#include "library/image_signatures.h"

#include <algorithm>
#include <initializer_list>

namespace lumenpage::library {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset,
                 std::initializer_list<std::uint8_t> expected) {
  // The bounds are checked first, so input that is too short fails instead of being read past its
  // end.
  if (bytes.size() < offset + expected.size()) return false;
  return std::equal(expected.begin(), expected.end(), bytes.begin() + offset);
}

bool has_text(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  if (bytes.size() < offset + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (bytes[offset + i] != static_cast<std::uint8_t>(text[i])) return false;
  }
  return true;
}

}  // namespace

bool cover_matches_extension(std::string_view extension, std::span<const std::uint8_t> bytes) {
  if (extension == "avif") {
    // An ISO file-type box whose major brand is "avif" or "avis".
    return bytes.size() >= 12 && has_text(bytes, 4, "ftyp") && has_text(bytes, 8, "avi") &&
           (bytes[11] == 'f' || bytes[11] == 's');
  }
  if (extension == "gif") {
    return has_text(bytes, 0, "GIF87a") || has_text(bytes, 0, "GIF89a");
  }
  if (extension == "jpg" || extension == "jpeg") {
    // Both "jpg" and "jpeg" take the same three-byte JPEG start.
    return starts_with(bytes, 0, {0xFF, 0xD8, 0xFF});
  }
  if (extension == "png") {
    return starts_with(bytes, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
  }
  if (extension == "webp") {
    // Bytes 4 to 7 hold the chunk size, which is not examined.
    return bytes.size() >= 12 && has_text(bytes, 0, "RIFF") && has_text(bytes, 8, "WEBP");
  }
  // Any other extension, including an upper-case form of a listed one, is rejected.
  return false;
}

bool is_cover_extension(std::string_view extension) {
  return std::find(kCoverExtensions.begin(), kCoverExtensions.end(), extension) !=
         kCoverExtensions.end();
}

}  // namespace lumenpage::library

/*
 * Checks cover_matches_extension, which pairs a lower-case extension with the leading bytes its
 * format requires. It refuses any shorter buffer, an extension in another case and an unlisted
 * extension; each row feeds a byte string through as_bytes and expects true or false.
 */
#include "library/image_signatures.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace lumenpage::library {
namespace {

using namespace std::string_literals;

using lumenpage::testing::as_bytes;

struct SignatureCase {
  const char* label;
  std::string extension;
  std::string bytes;
  bool matches;
};

class CoverSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(CoverSignature, MatchesOnlyItsOwnFirstBytes) {
  EXPECT_EQ(cover_matches_extension(GetParam().extension, as_bytes(GetParam().bytes)),
            GetParam().matches);
}

// The full eight-byte signature; rows cut it to seven bytes or reuse it under another extension,
// showing the prefix must be whole and belong to that extension.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// Rows sit on the edge of each format: webp leaves bytes 4 to 7 unchecked, so any chunk size
// passes, but it needs all twelve bytes. avif takes only the brand right after "ftyp", and the "s"
// suffix keeps the embedded NUL bytes that a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Rows, CoverSignature,
    ::testing::Values(
        SignatureCase{"png", "png", kPng, true},
        SignatureCase{"png_short", "png", kPng.substr(0, 7), false},
        SignatureCase{"png_upper_extension", "PNG", kPng, false},
        SignatureCase{"jpg", "jpg", "\xFF\xD8\xFF", true},
        SignatureCase{"jpeg", "jpeg", "\xFF\xD8\xFF\xE0", true},
        SignatureCase{"jpeg_two_bytes", "jpeg", "\xFF\xD8", false},
        SignatureCase{"gif87a", "gif", "GIF87a", true},
        SignatureCase{"gif89a", "gif", "GIF89a!", true},
        SignatureCase{"gif_five_bytes", "gif", "GIF89", false},
        SignatureCase{"webp_any_chunk_size", "webp", "RIFF\xFF\xFF\xFF\xFFWEBP", true},
        SignatureCase{"webp_eleven_bytes", "webp", "RIFF\0\0\0\0WEB"s, false},
        SignatureCase{"avif_brand", "avif", "\0\0\0\x1c"s + "ftypavif", true},
        SignatureCase{"avis_brand", "avif", "\0\0\0\x1c"s + "ftypavis", true},
        SignatureCase{"avif_only_compatible", "avif", "\0\0\0\x1c"s + "ftypmif1avif", false},
        SignatureCase{"png_bytes_as_gif", "gif", kPng, false},
        SignatureCase{"bmp", "bmp", "BM\0\0\0\0\0\0"s, false},
        SignatureCase{"empty", "png", "", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumenpage::library

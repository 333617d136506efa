/*
 * Pins down two name checks through table rows. is_safe_file_name accepts only ASCII letters,
 * digits, '-', '_' and '.', up to 128 bytes, and is_book_id accepts only the 36-character
 * hyphenated hex shape in either letter case. Dot-only names such as ".." pass the character rule,
 * so that rule alone does not refuse them.
 */
#include "library/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenpage::library {
namespace {

struct NameCase {
  const char* label;
  std::string name;
  bool safe;
};

class SafeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, FollowsTheCharacterAndLengthRule) {
  EXPECT_EQ(is_safe_file_name(GetParam().name), GetParam().safe);
}

// 123 letters plus ".epub" make 128 bytes, the largest length accepted, and one more letter tips
// it to 129. The nul_byte row passes a length so the embedded NUL stays, giving eight bytes where
// a plain literal would stop at "a".
INSTANTIATE_TEST_SUITE_P(
    Rows, SafeFileName,
    ::testing::Values(NameCase{"book", "3f2a.epub", true}, NameCase{"empty", "", false},
                      NameCase{"exactly_128", std::string(123, 'a') + ".epub", true},
                      NameCase{"length_129", std::string(124, 'a') + ".epub", false},
                      NameCase{"only_extension", ".epub", true},
                      NameCase{"double_dot", "a..epub", true}, NameCase{"dot_dot", "..", true},
                      NameCase{"all_allowed_marks", "A-z_0.9", true},
                      NameCase{"slash", "a/b.epub", false},
                      NameCase{"backslash", "a\\b.epub", false},
                      NameCase{"blank", "a b.epub", false}, NameCase{"colon", "c:.epub", false},
                      NameCase{"non_ascii", "livro\xC3\xA7.epub", false},
                      NameCase{"nul_byte", std::string("a\0b.epub", 8), false}),
    [](const auto& info) { return std::string(info.param.label); });

struct IdCase {
  const char* label;
  std::string text;
  bool valid;
};

class BookId : public ::testing::TestWithParam<IdCase> {};

TEST_P(BookId, FollowsTheUuidShape) { EXPECT_EQ(is_book_id(GetParam().text), GetParam().valid); }

// Moving the first hyphen one place right keeps the length at 36 but breaks the fixed hyphen
// positions. The path row is also 36 characters long, so only the shape check can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Rows, BookId,
    ::testing::Values(IdCase{"lower_case", "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ab", true},
                      IdCase{"upper_case", "0D6F3C1E-9A2B-4C5D-8E7F-0123456789AB", true},
                      IdCase{"length_35", "0d6f3c1e-9a2b-4c5d-8e7f-0123456789a", false},
                      IdCase{"length_37", "0d6f3c1e-9a2b-4c5d-8e7f-0123456789abc", false},
                      IdCase{"hyphen_at_9", "0d6f3c1e9-a2b-4c5d-8e7f-0123456789ab", false},
                      IdCase{"non_hex", "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ag", false},
                      IdCase{"path", "../../../../../../../../../etc/passw", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumenpage::library

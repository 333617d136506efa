/*
 * Runs expected_entries_from_manifest over a table of manifest texts and checks either the exact
 * error message or the entry paths, in the order the returned map iterates them. Each row gives
 * raw text, an expected error (empty means accepted) and the expected keys. The wrap, book and
 * cover helpers build the object form, so most rows differ from a valid manifest in one field
 * only. The rows cover the object and array forms, number and string grammar, duplicate keys,
 * unknown keys, the id, size, hash and cover rules, and which rule is reported first. Two further
 * tests check the contents of the entries and what parse_manifest_json reads.
 */
#include "backup/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup_fixture.h"

namespace lumenpage::backup {
namespace {

using testing::book_id;

// Each row's error is compared verbatim with entries.error(), so any change to the parser's
// wording must be repeated here. kInvalid is the message for grammar and shape failures; the
// others name one rule.
constexpr const char* kInvalid = "O manifesto do backup não é válido.";
constexpr const char* kIncompatible = "Este arquivo não é um backup compatível do LUMENPAGE.";
constexpr const char* kTooMany = "O backup contém livros demais.";
constexpr const char* kBadId = "O backup contém um identificador de livro inválido ou duplicado.";
constexpr const char* kBadFile = "O backup contém um arquivo de livro inválido.";
constexpr const char* kBadHash = "O backup contém um hash de livro inválido.";
constexpr const char* kBadCover = "O backup contém uma capa inválida.";
constexpr const char* kBadCoverPath = "O backup contém um caminho de capa inválido.";

// Sixty-four hex digits is the length the hash rule accepts; hash_63_digits shows that one fewer
// is refused with kBadHash.
const std::string kHash(64, 'a');

// Builds a complete version-1 object-form manifest around comma-joined book objects; wrap("")
// gives an empty books array.
std::string wrap(const std::string& books) {
  return R"({"format":"lumenpage-backup","version":1,"data":{"books":[)" + books + "]}}";
}

// extra is spliced in raw after fileSize, so it must be empty or begin with a comma; "" leaves out
// the coverPath key altogether. size is raw JSON text, so rows can pass "1.5" or "01". An empty
// stored derives storedPath from the id, e.g. id "x" gives "library/x.epub".
std::string book(const std::string& id, const std::string& extra = R"(,"coverPath":null)",
                 const std::string& size = "10", const std::string& hash = kHash,
                 const std::string& stored = "") {
  const std::string path = stored.empty() ? "library/" + id + ".epub" : stored;
  return R"({"id":")" + id + R"(","storedPath":")" + path + R"(","fileHash":")" + hash +
         R"(","fileSize":)" + size + extra + "}";
}

// The path goes in without escaping, so callers write "\\\\" in C++ to get a JSON escape that
// decodes to one backslash.
std::string cover(const std::string& path) { return R"(,"coverPath":")" + path + "\""; }

// Makes count books: the first gets first_id and the rest take ids from book_id("", i) for i from
// 1 to count - 1. Passing a bad first id shows that the book-count rule is checked before any id.
std::string many_books(int count, const std::string& first_id) {
  std::string books = book(first_id);
  for (int i = 1; i < count; ++i) books += "," + book(book_id("", i));
  return books;
}

// For example, deep(2) is "[[]]". The row using deep(100000) shows that a skipped unknown value is
// accepted however deeply it nests.
std::string deep(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct ManifestCase {
  // Used as the generated test name and compared against "ten_thousand_books" in the test, so it
  // must be unique and a valid gtest name.
  const char* name;
  std::string text;
  std::string error;              // empty: accepted
  std::vector<std::string> keys;  // the expected entries, in map order
};

// kUpper shows that ids keep their case in paths, while ids_differ_only_in_case shows that
// duplicate detection ignores case. A storedPath that spells the id in the other case is refused
// with kBadFile.
const std::string kId = book_id("a");
const std::string kUpper = "ABCDEF00-0000-4000-8000-00000000000A";

// Array-form rows use [format, version, [books]], where each book is [id, storedPath, hash, size,
// cover] with exactly five elements. A missing element and wrong outer lengths both give kInvalid.
// In the object form, version must be a plain non-negative integer that fits in 32 bits: 1.0, 1e0,
// -0, "1" and 2^32 are kInvalid, while any other in-range value but 1 is kIncompatible. A repeated
// known key is kInvalid, but a repeated unknown key is accepted.
std::vector<ManifestCase> manifest_cases() {
  return {
      {"only_format_version_and_empty_books",
       R"({"format":"lumenpage-backup","version":1,"data":{"books":[]}})",
       "",
       {}},
      {"array_form_empty", R"(["lumenpage-backup", 1, [[]]])", "", {}},
      {"array_form_two_elements", R"(["lumenpage-backup", 1])", kInvalid, {}},
      {"array_form_four_elements", R"(["lumenpage-backup", 1, [[]], 0])", kInvalid, {}},
      {"array_form_book",
       R"(["lumenpage-backup",1,[[[")" + kId + R"(","library/)" + kId + R"(.epub",")" + kHash +
           R"(",5,null]]]])",
       "",
       {"library/" + kId + ".epub"}},
      {"array_form_book_missing_cover_element",
       R"(["lumenpage-backup",1,[[[")" + kId + R"(","library/)" + kId + R"(.epub",")" + kHash +
           R"(",5]]]])",
       kInvalid,
       {}},
      {"leading_and_trailing_white_space", " \n" + wrap("") + " \t\r\n", "", {}},
      {"trailing_character", wrap("") + " x", kInvalid, {}},
      {"second_document", wrap("") + "{}", kInvalid, {}},
      {"empty_text", "", kInvalid, {}},
      {"null_document", "null", kInvalid, {}},
      {"string_document", R"("lumenpage-backup")", kInvalid, {}},
      {"version_one_point_zero",
       R"({"format":"lumenpage-backup","version":1.0,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_exponent",
       R"({"format":"lumenpage-backup","version":1e0,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_negative",
       R"({"format":"lumenpage-backup","version":-1,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_negative_zero",
       R"({"format":"lumenpage-backup","version":-0,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_text",
       R"({"format":"lumenpage-backup","version":"1","data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_above_u32",
       R"({"format":"lumenpage-backup","version":4294967296,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"version_largest_u32",
       R"({"format":"lumenpage-backup","version":4294967295,"data":{"books":[]}})",
       kIncompatible,
       {}},
      {"version_two",
       R"({"format":"lumenpage-backup","version":2,"data":{"books":[]}})",
       kIncompatible,
       {}},
      {"format_in_capitals",
       R"({"format":"LUMENPAGE-BACKUP","version":1,"data":{"books":[]}})",
       kIncompatible,
       {}},
      {"format_twice_same_value",
       R"({"format":"lumenpage-backup","format":"lumenpage-backup","version":1,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"books_twice",
       R"({"format":"lumenpage-backup","version":1,"data":{"books":[],"books":[]}})",
       kInvalid,
       {}},
      {"unknown_key_twice",
       R"({"x":1,"format":"lumenpage-backup","x":[2],"version":1,"data":{"books":[]}})",
       "",
       {}},
      {"unknown_keys_at_every_level",
       R"({"createdAt":"2025","data":{"settings":[{"key":"a"}],"books":[{"title":"T","id":")" +
           kId + R"(","storedPath":"library/)" + kId + R"(.epub","fileHash":")" + kHash +
           R"(","fileSize":3,"isFavorite":true}]},"version":1,"format":"lumenpage-backup"})",
       "",
       {"library/" + kId + ".epub"}},
      {"unknown_value_nested_deeply",
       R"({"format":"lumenpage-backup","version":1,"deep":)" + deep(100000) +
           R"(,"data":{"books":[]}})",
       "",
       {}},
      {"unknown_value_malformed",
       R"({"format":"lumenpage-backup","version":1,"x":[1,],"data":{"books":[]}})",
       kInvalid,
       {}},
      {"unknown_string_lone_surrogate",
       R"({"format":"lumenpage-backup","version":1,"x":"\ud800","data":{"books":[]}})",
       "",
       {}},
      {"escaped_key_names_a_field",
       R"({"\u0066ormat":"lumenpage-backup","version":1,"data":{"books":[]}})",
       "",
       {}},
      {"escaped_format_text",
       R"({"format":"lumenpage\u002dbackup","version":1,"data":{"books":[]}})",
       "",
       {}},
      {"format_with_raw_control_character",
       "{\"format\":\"lumenpage-backup\x01\",\"version\":1,\"data\":{\"books\":[]}}",
       kInvalid,
       {}},
      {"malformed_escape",
       R"({"format":"lumenpage\x","version":1,"data":{"books":[]}})",
       kInvalid,
       {}},
      {"missing_format", R"({"version":1,"data":{"books":[]}})", kInvalid, {}},
      {"missing_data", R"({"format":"lumenpage-backup","version":1})", kInvalid, {}},
      {"missing_books", R"({"format":"lumenpage-backup","version":1,"data":{}})", kInvalid, {}},
      {"books_null",
       R"({"format":"lumenpage-backup","version":1,"data":{"books":null}})",
       kInvalid,
       {}},
      {"data_as_string",
       R"({"format":"lumenpage-backup","version":1,"data":"books"})",
       kInvalid,
       {}},
      {"book_as_number", wrap("7"), kInvalid, {}},
      {"book_without_file_hash",
       wrap(R"({"id":")" + kId + R"(","storedPath":"library/)" + kId + R"(.epub","fileSize":1})"),
       kInvalid,
       {}},
      {"too_many_books_checked_before_ids", wrap(many_books(10'001, "not-an-id")), kTooMany, {}},
      {"ten_thousand_books", wrap(many_books(10'000, book_id("", 0))), "", {}},
      {"id_too_short", wrap(book(kId.substr(1))), kBadId, {}},
      {"id_hyphen_out_of_place", wrap(book("a000000-00000-4000-8000-00000000000a")), kBadId, {}},
      {"ids_differ_only_in_case",
       wrap(book(kUpper) + "," + book("abcdef00-0000-4000-8000-00000000000a")),
       kBadId,
       {}},
      {"upper_case_id_with_its_paths",
       wrap(book(kUpper, cover("library/covers/" + kUpper + ".png"))),
       "",
       {"library/" + kUpper + ".epub", "library/covers/" + kUpper + ".png"}},
      {"stored_path_with_other_case_id",
       wrap(book(kUpper, "", "10", kHash, "library/abcdef00-0000-4000-8000-00000000000a.epub")),
       kBadFile,
       {}},
      {"stored_path_with_backslash",
       wrap(book(kId, "", "10", kHash, "library\\\\" + kId + ".epub")),
       "",
       {"library/" + kId + ".epub"}},
      {"stored_path_of_other_book",
       wrap(book(kId, "", "10", kHash, "library/" + book_id("b") + ".epub")),
       kBadFile,
       {}},
      {"file_size_largest", wrap(book(kId, "", "8589934592")), "", {"library/" + kId + ".epub"}},
      {"file_size_one_more", wrap(book(kId, "", "8589934593")), kBadFile, {}},
      {"file_size_zero", wrap(book(kId, "", "0")), kBadFile, {}},
      {"file_size_largest_u64", wrap(book(kId, "", "18446744073709551615")), kBadFile, {}},
      {"file_size_above_u64", wrap(book(kId, "", "18446744073709551616")), kInvalid, {}},
      {"file_size_fraction", wrap(book(kId, "", "1.5")), kInvalid, {}},
      {"file_size_leading_zero", wrap(book(kId, "", "01")), kInvalid, {}},
      {"hash_63_digits", wrap(book(kId, "", "10", std::string(63, 'a'))), kBadHash, {}},
      {"hash_not_hexadecimal", wrap(book(kId, "", "10", std::string(63, 'a') + "g")), kBadHash, {}},
      {"hash_upper_case",
       wrap(book(kId, "", "10", std::string(64, 'F'))),
       "",
       {"library/" + kId + ".epub"}},
      {"cover_with_backslashes",
       wrap(book(kId, cover("library\\\\covers\\\\" + kId + ".jpeg"))),
       "",
       {"library/" + kId + ".epub", "library/covers/" + kId + ".jpeg"}},
      {"cover_without_dot", wrap(book(kId, cover("library/covers/" + kId))), kBadCover, {}},
      {"cover_extension_in_capitals",
       wrap(book(kId, cover("library/covers/" + kId + ".PNG"))),
       kBadCoverPath,
       {}},
      {"cover_extension_bmp",
       wrap(book(kId, cover("library/covers/" + kId + ".bmp"))),
       kBadCoverPath,
       {}},
      {"cover_extension_svg",
       wrap(book(kId, cover("library/covers/" + kId + ".svg"))),
       kBadCoverPath,
       {}},
      {"cover_of_other_book",
       wrap(book(kId, cover("library/covers/" + book_id("b") + ".png"))),
       kBadCoverPath,
       {}},
      {"cover_key_absent", wrap(book(kId, "")), "", {"library/" + kId + ".epub"}},
      {"cover_number", wrap(book(kId, R"(,"coverPath":5)")), kInvalid, {}},
      {"keys_ordered_by_bytes",
       wrap(book(book_id("d"), cover("library/covers/" + book_id("d") + ".png")) + "," +
            book(book_id("cf"), cover("library/covers/" + book_id("cf") + ".gif")) + "," +
            book(book_id("0")) + "," + book(book_id("c0"))),
       "",
       {"library/" + book_id("0") + ".epub", "library/" + book_id("c0") + ".epub",
        "library/" + book_id("cf") + ".epub", "library/covers/" + book_id("cf") + ".gif",
        "library/covers/" + book_id("d") + ".png", "library/" + book_id("d") + ".epub"}},
  };
}

class ManifestTest : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTest, GivesEntriesOrTheFirstBrokenRule) {
  const ManifestCase& c = GetParam();
  // Called before the parse, so the text is handed over even for a row whose parse then fails or
  // aborts.
  testing::save_fuzz_seed("manifest", c.text);
  auto entries = expected_entries_from_manifest(c.text);
  // Error rows check only the message; their keys field stays empty and is never compared.
  if (!c.error.empty()) {
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error(), c.error);
    return;
  }
  // Streaming the error means an unexpected rejection reports which rule fired.
  ASSERT_TRUE(entries.ok()) << entries.error();
  std::vector<std::string> keys;
  // The keys come in the map's iteration order, which keys_ordered_by_bytes expects to be
  // bytewise. That is why paths under "library/covers/" can fall between book paths, depending on
  // how each id's bytes compare with "covers".
  for (const auto& [path, entry] : entries.value()) keys.push_back(path);
  // The 10,000 keys are not spelled out in that row, so it checks acceptance only.
  if (std::string(c.name) != "ten_thousand_books") {
    EXPECT_EQ(keys, c.keys);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestTest, ::testing::ValuesIn(manifest_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The hash mixes lower- and upper-case digits, and both decode: "00ff10AB" gives the bytes 0x00,
// 0xFF, 0x10, 0xAB. Cover entries carry neither a size nor a hash, only is_cover.
TEST(ExpectedEntries, CarryTheBookSizeAndDecodedHashAndNothingForCovers) {
  const std::string hash = "00ff10AB" + std::string(56, '0');
  auto entries = expected_entries_from_manifest(
      wrap(book(kId, cover("library/covers/" + kId + ".webp"), "4096", hash)));
  ASSERT_TRUE(entries.ok()) << entries.error();
  // at() throws when the path is missing, which fails the test instead of reading a default entry.
  const ExpectedBackupEntry& book_entry = entries.value().at("library/" + kId + ".epub");
  EXPECT_EQ(book_entry.expected_size, 4096u);
  ASSERT_TRUE(book_entry.expected_sha256.has_value());
  EXPECT_EQ((*book_entry.expected_sha256)[0], 0x00);
  EXPECT_EQ((*book_entry.expected_sha256)[1], 0xFF);
  EXPECT_EQ((*book_entry.expected_sha256)[2], 0x10);
  EXPECT_EQ((*book_entry.expected_sha256)[3], 0xAB);
  EXPECT_FALSE(book_entry.is_cover);
  const ExpectedBackupEntry& cover_entry = entries.value().at("library/covers/" + kId + ".webp");
  EXPECT_FALSE(cover_entry.expected_size.has_value());
  EXPECT_FALSE(cover_entry.expected_sha256.has_value());
  EXPECT_TRUE(cover_entry.is_cover);
}

// parse_manifest_json accepts version 7, the id "i" and the largest 64-bit size, which
// expected_entries_from_manifest refuses in its own rows. The shape is read here, while those
// rules belong to the entries step.
TEST(ParseManifestJson, ReadsTheSummaryFromTheArrayForm) {
  auto parsed =
      parse_manifest_json(R"(["lumenpage-backup",7,[[["i","p","h",18446744073709551615,"c"]]]])");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().format, "lumenpage-backup");
  EXPECT_EQ(parsed.value().version, 7u);
  ASSERT_EQ(parsed.value().data.books.size(), 1u);
  EXPECT_EQ(parsed.value().data.books[0].file_size, 18446744073709551615u);
  EXPECT_EQ(parsed.value().data.books[0].cover_path, "c");
}

// Covers every simple escape, the \/ escape, a two-byte character and a surrogate pair that
// becomes one four-byte UTF-8 sequence; version 0 is accepted at this stage.
TEST(ParseManifestJson, DecodesEscapesAndSurrogatePairs) {
  auto parsed = parse_manifest_json(
      R"({"format":"a\"\\\/\b\f\n\r\t\u00e7\ud83d\ude00","version":0,"data":{"books":[]}})");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value().format, "a\"\\/\b\f\n\r\t\xC3\xA7\xF0\x9F\x98\x80");
  // A lone high surrogate is refused in a field that is read, even though
  // unknown_string_lone_surrogate accepts one in a skipped value.
  EXPECT_FALSE(parse_manifest_json(R"({"format":"\ud800","version":0,"data":{"books":[]}})").ok());
  // A raw lead byte with no continuation byte is not well-formed UTF-8, so the parse fails.
  EXPECT_FALSE(
      parse_manifest_json("{\"format\":\"\xC3\",\"version\":0,\"data\":{\"books\":[]}}").ok());
}

}  // namespace
}  // namespace lumenpage::backup

/*
 * Exercises the backup archive format end to end. The writer's output is compared byte for byte
 * with the fixture's reference encoding from raw_archive. The reader is then fed that encoding
 * after it has been truncated at each region, had single fields tampered with, or been replaced by
 * a link, a folder or a wrong extension. Each refusal is checked by its exact user-facing text, so
 * changing a message or the order of the reader's checks breaks these expectations. Every archive
 * and manifest built here is also saved as a fuzz seed. The last suites cover the extension test
 * and the mapping from entry paths to library files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/archive_format.h"
#include "backup/archive_reader.h"
#include "backup/archive_writer.h"
#include "backup/manifest.h"
#include "backup_fixture.h"

namespace lumenpage::backup {
namespace {

using namespace testing;  // NOLINT: the fixture helpers

// Each id starts with its letter, and entries_for sorts paths, so in every sample archive the "a"
// book is the first entry. It is followed by "b", then "c", then the covers of "a" and "c",
// because '0' in "c0..." sorts before 'o' in "covers".
const std::string kA = book_id("a");
const std::string kB = book_id("b");
const std::string kC = book_id("c");

// Five entries result, in this sorted order: the 70,000-byte "a" book, the 300-byte "b" book
// without a cover, the 9,000-byte "c" book, the 100-byte PNG cover of "a" at index 3, and the
// 20,000-byte JPEG cover of "c" at index 4. The tamper cases index into this order.
std::vector<Book> sample_books() {
  return {{kA, epub_bytes(70'000, 'a'), "png", png_bytes(100)},
          {kB, epub_bytes(300, 'b'), std::nullopt, ""},
          {kC, epub_bytes(9'000, 'c'), "jpg", jpeg_bytes(20'000)}};
}

// Writes `books` into a library under a temporary data folder and archives it.
struct Archived {
  // Owns the data folder; the library, the archive and any staging folder are all created under
  // it.
  TempFolder temp;
  std::vector<Book> books;
  // Text from manifest_for, handed to the writer unchanged and expected back from the reader as
  // is.
  std::string manifest;
  fs::path archive;
  // The whole archive file as written, used for byte comparisons and for truncation.
  std::string bytes;
};

// Uses EXPECT rather than ASSERT because gtest's fatal assertions can only appear in functions
// returning void; a failed step is still reported and the test continues.
std::unique_ptr<Archived> archive_of(std::vector<Book> books) {
  auto made = std::make_unique<Archived>();
  made->books = std::move(books);
  made->manifest = manifest_for(made->books);
  write_library(made->temp.path(), made->books);
  made->archive = made->temp.path() / "out.lumenpage-backup";
  // The writer gets the entry list derived from the manifest rather than from the books, so the
  // files on disk are checked against what the manifest declares.
  auto entries = expected_entries_from_manifest(made->manifest);
  EXPECT_TRUE(entries.ok()) << entries.error();
  Status failure =
      write_backup_archive(made->archive, made->manifest, entries.value(), made->temp.path());
  EXPECT_FALSE(failure) << *failure;
  made->bytes = read_bytes(made->archive);
  // Seeds are only written when LUMENPAGE_FUZZ_SEEDS is set, and only up to 256 KiB.
  save_fuzz_seed("archive", made->bytes);
  save_fuzz_seed("manifest", made->manifest);
  return made;
}

// Writes the bytes to one fixed file name in folder, so each call replaces the previous case.
// Returns "accepted" when the reader succeeds and its error text otherwise. When extract is given,
// the reader also writes the entries into that folder.
std::string read_error(const fs::path& folder, const std::string& bytes,
                       std::optional<fs::path> extract = std::nullopt) {
  const fs::path path = folder / "case.lumenpage-backup";
  write_bytes(path, bytes);
  save_fuzz_seed("archive", bytes);
  auto result = read_backup_archive(path, extract);
  return result.ok() ? "accepted" : result.error();
}

struct RoundTripCase {
  const char* name;
  std::vector<Book> books;
};

class ArchiveRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The writer's file must equal raw_archive's encoding of the path-sorted entries. Reading it back
// into staging must then return the manifest text and reproduce the library folder file for file.
TEST_P(ArchiveRoundTrip, WritesTheFormatByteForByteAndReadsItBack) {
  auto made = archive_of(GetParam().books);
  EXPECT_EQ(made->bytes, raw_archive(made->manifest, entries_for(made->books)));

  const fs::path staging = made->temp.path() / "staging";
  fs::create_directory(staging);
  auto read = read_backup_archive(made->archive, staging);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), made->manifest);
  // Staging holds files relative to the library, e.g. "<id>.epub" and "covers/<id>.png", so its
  // snapshot is compared with data/library and not with the whole data folder.
  EXPECT_EQ(snapshot(staging), snapshot(made->temp.path() / "library"));
}

// The small case uses the shortest contents that still carry their signatures, a 4-byte EPUB and a
// 3-byte JPEG. The upper_case_id case checks an upper-case id with a WebP cover. The lambda at the
// end turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveRoundTrip,
    ::testing::Values(RoundTripCase{"empty_library", {}},
                      RoundTripCase{"small_books_and_covers",
                                    {{kA, epub_bytes(40), "png", png_bytes(16)},
                                     {kB, epub_bytes(4), "jpeg", jpeg_bytes(3)},
                                     {kC, epub_bytes(9), std::nullopt, ""}}},
                      RoundTripCase{"books_across_chunks_and_buffers", sample_books()},
                      RoundTripCase{"upper_case_id",
                                    {{"ABCDEF00-0000-4000-8000-00000000000A", epub_bytes(8'192),
                                      "webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty archive is 18 header bytes (16 of magic, 2 of format), an 8-byte manifest length, the
// manifest and a 4-byte entry count. That totals 30 plus the manifest size, and the file ends in a
// zero count.
TEST(ArchiveLayout, EmptyArchiveHoldsHeaderManifestAndCountZero) {
  auto made = archive_of({});
  EXPECT_EQ(made->bytes.size(), 30 + made->manifest.size());
  EXPECT_EQ(made->bytes.substr(0, 18), std::string("LUMENPAGE-BACKUP\0\x01", 18));
  EXPECT_EQ(made->bytes.substr(made->bytes.size() - 4), std::string(4, '\0'));
}

// The manifest is an array with extra spaces, a tab, CRLF and a non-ASCII character.
// expected_entries_from_manifest accepts it with no books, and the reader must return the text
// exactly as written, not in a re-serialized form.
TEST(ArchiveRoundTrip, KeepsTheManifestTextWithItsWhiteSpace) {
  TempFolder temp;
  const std::string manifest =
      "\n  [ \"lumenpage-backup\" ,\t1 , { \"books\" : [ ] , \"x\" : \"ç\" } ]\r\n ";
  auto entries = expected_entries_from_manifest(manifest);
  ASSERT_TRUE(entries.ok());
  const fs::path archive = temp.path() / "a.lumenpage-backup";
  ASSERT_FALSE(write_backup_archive(archive, manifest, entries.value(), temp.path()));
  auto read = read_backup_archive(archive, std::nullopt);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), manifest);
}

// Region offsets of the sample archive: the first entry (the "a" book, 70,000 bytes).
struct Layout {
  std::size_t manifest_end;  // offset of the entry count
  std::size_t entry;         // offset of the first entry
  std::size_t path_length = 2;
  // Byte length of the first entry's path, "library/<36-character id>.epub": 8 + 36 + 5 = 49.
  std::size_t path;
  // Size of the whole archive, so keeping total - 1 drops only its last byte.
  std::size_t total;
};

struct TruncationCase {
  const char* name;
  // Maps the layout to the number of leading archive bytes to keep.
  std::function<std::size_t(const Layout&)> keep;  // bytes kept
  std::string error;
};

class ArchiveTruncation : public ::testing::TestWithParam<TruncationCase> {};

// Truncation inside the magic or format bytes, inside the manifest, and inside an entry's content
// each has its own message. Cutting a length, count, path, size or digest field yields the
// lower-level "failed to fill whole buffer".
TEST_P(ArchiveTruncation, EachRegionHasItsOwnText) {
  auto made = archive_of(sample_books());
  Layout layout;
  // 16 bytes of magic, 2 format bytes and the 8-byte manifest length come before the manifest, so
  // the entry count starts at 26 plus the manifest size.
  layout.manifest_end = 26 + made->manifest.size();
  layout.entry = layout.manifest_end + 4;
  layout.path = ("library/" + kA + ".epub").size();
  layout.total = made->bytes.size();
  const std::size_t keep = GetParam().keep(layout);
  // Ensures every case really removes bytes; keeping the full size would leave a complete archive.
  ASSERT_LT(keep, made->bytes.size());
  EXPECT_EQ(read_error(made->temp.path(), made->bytes.substr(0, keep)), GetParam().error);
}

// Path length, the 49-byte path of the "a" book, size and digest.
const std::size_t kContentStart = 2 + 49 + 8 + 32;

// Example with a 1,000-byte manifest: manifest_end is 1,026 and the first entry starts at 1,030.
// Its size field starts at 1,030 + 2 + 49 = 1,081, so inside_size keeps 1,084 bytes, three of the
// eight size bytes. inside_second_chunk keeps 69,999 of the 70,000 content bytes, one byte short
// of the book.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveTruncation,
    ::testing::Values(
        TruncationCase{"empty_file", [](const Layout&) { return 0u; },
                       "O arquivo de backup está incompleto."},
        TruncationCase{"inside_magic", [](const Layout&) { return 10u; },
                       "O arquivo de backup está incompleto."},
        TruncationCase{"inside_format_bytes", [](const Layout&) { return 17u; },
                       "O arquivo de backup está incompleto."},
        TruncationCase{"inside_manifest_length", [](const Layout&) { return 20u; },
                       "failed to fill whole buffer"},
        TruncationCase{"inside_manifest", [](const Layout& l) { return l.manifest_end - 1; },
                       "O manifesto do backup está incompleto."},
        TruncationCase{"inside_entry_count", [](const Layout& l) { return l.manifest_end + 2; },
                       "failed to fill whole buffer"},
        TruncationCase{"before_first_entry", [](const Layout& l) { return l.entry; },
                       "failed to fill whole buffer"},
        TruncationCase{"inside_path_length", [](const Layout& l) { return l.entry + 1; },
                       "failed to fill whole buffer"},
        TruncationCase{"inside_path", [](const Layout& l) { return l.entry + 2 + 10; },
                       "failed to fill whole buffer"},
        TruncationCase{"inside_size", [](const Layout& l) { return l.entry + 2 + l.path + 3; },
                       "failed to fill whole buffer"},
        TruncationCase{"inside_digest",
                       [](const Layout& l) { return l.entry + 2 + l.path + 8 + 31; },
                       "failed to fill whole buffer"},
        TruncationCase{"before_content", [](const Layout& l) { return l.entry + kContentStart; },
                       "Um arquivo do backup está incompleto."},
        TruncationCase{"inside_first_chunk",
                       [](const Layout& l) { return l.entry + kContentStart + 100; },
                       "Um arquivo do backup está incompleto."},
        TruncationCase{"inside_second_chunk",
                       [](const Layout& l) { return l.entry + kContentStart + 69'999; },
                       "Um arquivo do backup está incompleto."},
        TruncationCase{"last_byte_of_archive", [](const Layout& l) { return l.total - 1; },
                       "Um arquivo do backup está incompleto."}),
    [](const auto& info) { return std::string(info.param.name); });

struct TamperCase {
  const char* name;
  // Builds the archive bytes from the sample books and their manifest.
  std::function<std::string(const std::vector<Book>&, const std::string&)> build;
  std::string error;  // "accepted" for an archive that must pass
};

// Returns a copy of bytes with the single byte at `at` replaced; used to corrupt header bytes in
// place.
std::string with_byte(std::string bytes, std::size_t at, char value) {
  bytes.replace(at, 1, 1, value);
  return bytes;
}

// Reference archive of the books with digests of their real contents; the "untouched" case must
// pass.
std::string sample_archive(const std::vector<Book>& books, const std::string& manifest) {
  return raw_archive(manifest, entries_for(books));
}

// One-book manifest whose hash and size match content exactly, so a case built on it can only fail
// on what the content itself is.
std::string manifest_of_raw(const std::string& id, const std::string& content) {
  return manifest_for({{id, content, std::nullopt, ""}});
}

class ArchiveTampering : public ::testing::TestWithParam<TamperCase> {};

// Unless a build function supplies its own manifest, the manifest is manifest_for of the unchanged
// sample books, and the entries differ from it only as each case alters them.
TEST_P(ArchiveTampering, IsRefusedWithItsText) {
  TempFolder temp;
  const auto books = sample_books();
  EXPECT_EQ(read_error(temp.path(), GetParam().build(books, manifest_for(books))),
            GetParam().error);
}

// Cases that change an entry's content without setting its digest get a fresh digest from
// raw_archive. They therefore pass the entry's own digest check and reach the manifest or content
// checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveTampering,
    ::testing::Values(
        TamperCase{"untouched", sample_archive, "accepted"},
        TamperCase{"one_byte_appended", [](auto& b, auto& m) { return sample_archive(b, m) + "x"; },
                   "O backup contém dados inesperados após o último arquivo."},
        TamperCase{"entries_swapped",
                   [](auto& b, auto& m) {
                     // A swapped order is accepted: the reader does not require entries in path
                     // order, even though the writer's output matches the sorted encoding.
                     auto entries = entries_for(b);
                     std::swap(entries.front(), entries.back());
                     return raw_archive(m, entries);
                   },
                   "accepted"},
        TamperCase{"entry_written_twice",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // The "a" book now appears twice and "b" not at all, while the count stays 5,
                     // so only the duplicate check can catch it.
                     entries[1] = entries[0];
                     return raw_archive(m, entries);
                   },
                   "O backup contém um arquivo inesperado ou duplicado."},
        TamperCase{"extra_entry_count_raised",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // A sixth entry not named in the manifest; the expected text shows the count
                     // mismatch is reported rather than the unexpected path.
                     entries.push_back({"library/covers/" + kB + ".png", png_bytes(20), {}, {}});
                     return raw_archive(m, entries);
                   },
                   "A quantidade de arquivos do backup não corresponde ao manifesto."},
        TamperCase{"entry_missing_count_lowered",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // Drops the last entry, the JPEG cover of "c", leaving 4 entries against the
                     // 5 the manifest expects.
                     entries.pop_back();
                     return raw_archive(m, entries);
                   },
                   "A quantidade de arquivos do backup não corresponde ao manifesto."},
        TamperCase{"count_over_limit",
                   [](auto& b, auto& m) { return raw_archive(m, entries_for(b), 20'001); },
                   "A quantidade de arquivos do backup não corresponde ao manifesto."},
        TamperCase{"unexpected_path",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // An upper-case extension on the "b" book's path. Inside an archive it is
                     // refused as unexpected or duplicate, while library_file_of_entry refuses
                     // "library/x.EPUB" with its own unmanaged-path text.
                     entries[0].path = "library/" + kB + ".EPUB";
                     return raw_archive(m, entries);
                   },
                   "O backup contém um arquivo inesperado ou duplicado."},
        TamperCase{"path_empty",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     entries[0].path = "";
                     return raw_archive(m, entries);
                   },
                   "O backup contém um caminho de arquivo inválido."},
        TamperCase{"path_of_257_bytes",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // A 257-byte path fits in the 2-byte length field but is still refused as
                     // invalid.
                     entries[0].path = std::string(257, 'l');
                     return raw_archive(m, entries);
                   },
                   "O backup contém um caminho de arquivo inválido."},
        TamperCase{"path_not_utf8",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // Index 3 turns "library/..." into "lib\xC3ary/...". 0xC3 starts a two-byte
                     // UTF-8 sequence, and the following 'a' is not a continuation byte.
                     entries[0].path[3] = '\xC3';
                     return raw_archive(m, entries);
                   },
                   "O backup contém um caminho que não está em UTF-8."},
        TamperCase{"size_zero",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // Only the size field is zeroed; the content bytes are still written after
                     // it.
                     entries[2].size = 0;
                     return raw_archive(m, entries);
                   },
                   "O backup contém um arquivo com tamanho inválido."},
        TamperCase{"book_size_not_the_manifest",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // The content loses one byte, and raw_archive writes its real size of 69,999
                     // and its matching digest. Only the comparison with the manifest's fileSize
                     // of 70,000 fails.
                     entries[0].content.pop_back();
                     return raw_archive(m, entries);
                   },
                   "O backup contém um arquivo com tamanho inválido."},
        TamperCase{"book_byte_flipped",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // The digest is taken before the flip, so the stored digest no longer matches
                     // the content and the entry's own check fails.
                     entries[0].digest = sha256_raw(entries[0].content);
                     entries[0].content[50'000] ^= 1;
                     return raw_archive(m, entries);
                   },
                   "Um arquivo do backup está corrompido."},
        TamperCase{"cover_byte_flipped",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // The PNG cover of "a" at index 3; the manifest holds no hash for covers, so
                     // this entry digest is their only integrity check.
                     entries[3].digest = sha256_raw(entries[3].content);
                     entries[3].content[10] ^= 1;
                     return raw_archive(m, entries);
                   },
                   "Um arquivo do backup está corrompido."},
        TamperCase{"book_byte_flipped_with_its_digest",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // No digest is set, so raw_archive hashes the flipped content and the entry
                     // digest passes. Only the manifest's fileHash for the book disagrees.
                     entries[0].content[50'000] ^= 1;
                     return raw_archive(m, entries);
                   },
                   "O hash de um livro não corresponde ao manifesto."},
        TamperCase{"magic_in_lower_case",
                   [](auto& b, auto& m) { return with_byte(sample_archive(b, m), 0, 'l'); },
                   "Este arquivo não é um backup do LUMENPAGE."},
        TamperCase{"format_bytes_swapped",
                   [](auto& b, auto& m) {
                     // Bytes 16 and 17 become 1, 0 instead of 0, 1.
                     return with_byte(with_byte(sample_archive(b, m), 16, 1), 17, 0);
                   },
                   "Este arquivo não é um backup do LUMENPAGE."},
        TamperCase{"manifest_length_zero", [](auto&, auto&) { return raw_archive("", {}); },
                   "O manifesto do backup possui tamanho inválido."},
        TamperCase{"manifest_length_over_limit",
                   [](auto& b, auto& m) {
                     // Byte 21 is the fourth byte of the little-endian length, worth 2^24. For a
                     // manifest under 16 MiB it was 0, so setting it to 1 grows the length by
                     // 16,777,216.
                     return with_byte(sample_archive(b, m), 18 + 3, 1);  // + 16 MiB
                   },
                   "O manifesto do backup possui tamanho inválido."},
        TamperCase{"manifest_not_utf8",
                   [](auto&, auto&) {
                     // An array-form manifest whose last string holds a lone 0xFF byte, which
                     // never occurs in UTF-8.
                     return raw_archive(R"(["lumenpage-backup",1,[[]],")"
                                        "\xFF"
                                        R"("])",
                                        {});
                   },
                   "O manifesto do backup não está em UTF-8 válido."},
        TamperCase{"manifest_not_a_manifest", [](auto&, auto&) { return raw_archive("{}", {}); },
                   "O manifesto do backup não é válido."},
        TamperCase{"book_not_a_zip",
                   [](auto&, auto&) {
                     // The second byte is 'X' instead of 'K', so the ZIP local header signature
                     // test fails even though size and hash match the manifest.
                     const std::string content = "PX\x03\x04 not a zip";
                     return raw_archive(manifest_of_raw(kA, content),
                                        {{"library/" + kA + ".epub", content, {}, {}}});
                   },
                   "O backup contém um arquivo EPUB inválido."},
        TamperCase{"book_of_three_bytes",
                   [](auto&, auto&) {
                     // Shorter than the four-byte signature "PK\x03\x04", so it is refused even
                     // though it starts correctly.
                     const std::string content = "PK\x03";
                     return raw_archive(manifest_of_raw(kA, content),
                                        {{"library/" + kA + ".epub", content, {}, {}}});
                   },
                   "O backup contém um arquivo EPUB inválido."},
        TamperCase{"png_cover_holding_a_jpeg",
                   [](auto& b, auto& m) {
                     auto entries = entries_for(b);
                     // The content stays under the .png path with a digest recomputed by
                     // raw_archive, so only the check of content against the extension can fail.
                     entries[3].content = jpeg_bytes(100);
                     return raw_archive(m, entries);
                   },
                   "O conteúdo de uma capa do backup é inválido."}),
    [](const auto& info) { return std::string(info.param.name); });

// kMaxCoverBytes is the largest cover both sides accept. One byte more is refused by the writer
// with the metadata text and by the reader with the size text. The first read passes no extraction
// folder, so only validation runs.
TEST(ArchiveLimits, CoverOfTenMebibytesPassesAndOneByteMoreIsRefusedByBoth) {
  auto made = archive_of({{kA, epub_bytes(10), "png", png_bytes(kMaxCoverBytes)}});
  auto read = read_backup_archive(made->archive, std::nullopt);
  EXPECT_TRUE(read.ok()) << read.error();

  TempFolder temp;
  const std::vector<Book> big = {{kA, epub_bytes(10), "png", png_bytes(kMaxCoverBytes + 1)}};
  write_library(temp.path(), big);
  auto entries = expected_entries_from_manifest(manifest_for(big));
  ASSERT_TRUE(entries.ok());
  Status written = write_backup_archive(temp.path() / "big.lumenpage-backup", manifest_for(big),
                                        entries.value(), temp.path());
  EXPECT_EQ(written, "Um arquivo da biblioteca não corresponde aos metadados salvos.");
  // The reader gets an archive built directly with raw_archive, since the writer refuses to
  // produce one.
  EXPECT_EQ(read_error(temp.path(), raw_archive(manifest_for(big), entries_for(big))),
            "O backup contém um arquivo com tamanho inválido.");
}

// The reader writes an entry's content into staging as it reads, so cutting the archive partway
// leaves a partial file behind.
TEST(ArchiveExtraction, FailureInsideAnEntryLeavesItPartlyWritten) {
  auto made = archive_of(sample_books());
  const fs::path staging = made->temp.path() / "staging";
  fs::create_directory(staging);
  // 30 plus the manifest size is the first entry's offset, so this keeps 66,000 of the "a" book's
  // 70,000 content bytes: 65,536 in a first full piece and 464 beyond it.
  const std::size_t keep = 30 + made->manifest.size() + kContentStart + 66'000;
  EXPECT_EQ(read_error(made->temp.path(), made->bytes.substr(0, keep), staging),
            "Um arquivo do backup está incompleto.");
  // Only the first 65,536 bytes reached the file; the trailing 464 bytes read before the cut were
  // not written.
  EXPECT_EQ(fs::file_size(staging / (kA + ".epub")), 65'536u);
}

TEST(ArchiveReader, RefusesLinksFoldersAndOtherExtensions) {
  auto made = archive_of({});
  const fs::path folder = made->temp.path();
  // A symlink and a directory with the right extension both fail as non-regular items. A regular
  // copy with another extension fails on the extension. A missing file surfaces the operating
  // system's error text.
  fs::create_symlink(made->archive, folder / "link.lumenpage-backup");
  fs::create_directory(folder / "folder.lumenpage-backup");
  fs::copy_file(made->archive, folder / "copy.backup");
  const std::string not_regular =
      "O backup referencia um item que não é um arquivo regular seguro.";
  EXPECT_EQ(read_backup_archive(folder / "link.lumenpage-backup", std::nullopt).error(),
            not_regular);
  EXPECT_EQ(read_backup_archive(folder / "folder.lumenpage-backup", std::nullopt).error(),
            not_regular);
  EXPECT_EQ(read_backup_archive(folder / "copy.backup", std::nullopt).error(),
            "Selecione um arquivo .lumenpage-backup.");
  EXPECT_EQ(read_backup_archive(folder / "missing.lumenpage-backup", std::nullopt).error(),
            "No such file or directory (os error 2)");
}

// Path of a book's EPUB file under the data folder's library.
fs::path book_file(const fs::path& data, const std::string& id) {
  return data / "library" / (id + ".epub");
}

struct WriterCase {
  const char* name;
  // Alters the library on disk and may also edit the book list; an edited list gets a fresh
  // manifest.
  std::function<void(const fs::path& data, std::vector<Book>& books)> change;
  std::string error;
};

class ArchiveWriterRefusal : public ::testing::TestWithParam<WriterCase> {};

// The manifest is built before the change, so cases that only touch files leave the writer
// comparing the altered disk against the original sizes and hashes.
TEST_P(ArchiveWriterRefusal, StopsWithItsText) {
  TempFolder temp;
  auto books = sample_books();
  write_library(temp.path(), books);
  std::string manifest = manifest_for(books);
  GetParam().change(temp.path(), books);
  // Only book_not_a_zip edits books. Regenerating the manifest gives the new content a matching
  // hash and size, so the writer passes those checks and refuses on the EPUB content itself.
  if (books != sample_books()) manifest = manifest_for(books);
  auto entries = expected_entries_from_manifest(manifest);
  ASSERT_TRUE(entries.ok()) << entries.error();
  Status failure = write_backup_archive(temp.path() / "w.lumenpage-backup", manifest,
                                        entries.value(), temp.path());
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, GetParam().error);
}

// The last case shows the writer will not replace an existing destination file and reports the
// system's EEXIST text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveWriterRefusal,
    ::testing::Values(
        WriterCase{"book_is_a_symbolic_link",
                   [](const fs::path& d, auto&) {
                     // The link points at a regular file with the original content, so only the
                     // link itself makes the writer refuse.
                     fs::rename(book_file(d, kB), d / "elsewhere.epub");
                     fs::create_symlink(d / "elsewhere.epub", book_file(d, kB));
                   },
                   "O backup referencia um item que não é um arquivo regular seguro."},
        WriterCase{"cover_is_a_directory",
                   [](const fs::path& d, auto&) {
                     const fs::path cover = d / "library" / "covers" / (kA + ".png");
                     fs::remove(cover);
                     fs::create_directory(cover);
                   },
                   "O backup referencia um item que não é um arquivo regular seguro."},
        WriterCase{"book_missing", [](const fs::path& d, auto&) { fs::remove(book_file(d, kB)); },
                   "No such file or directory (os error 2)"},
        WriterCase{"book_size_differs_from_manifest",
                   [](const fs::path& d, auto&) { write_bytes(book_file(d, kB), epub_bytes(301)); },
                   "Um livro mudou enquanto o backup era criado."},
        WriterCase{
            "book_content_differs_same_size",
            [](const fs::path& d, auto&) { write_bytes(book_file(d, kB), epub_bytes(300, 'z')); },
            "Um arquivo da biblioteca não corresponde aos metadados salvos."},
        WriterCase{"cover_empty",
                   [](const fs::path& d, auto&) {
                     // An empty cover is reported with the metadata text, the same as a changed
                     // book of unchanged size.
                     write_bytes(d / "library" / "covers" / (kA + ".png"), "");
                   },
                   "Um arquivo da biblioteca não corresponde aos metadados salvos."},
        WriterCase{"book_not_a_zip",
                   [](const fs::path& d, std::vector<Book>& books) {
                     books[1].content = "not a zip at all";
                     write_bytes(book_file(d, kB), books[1].content);
                   },
                   "O backup contém um arquivo EPUB inválido."},
        WriterCase{"png_cover_holding_a_jpeg",
                   [](const fs::path& d, auto&) {
                     // The same 100-byte JPEG the reader case uses, stored under the .png name.
                     write_bytes(d / "library" / "covers" / (kA + ".png"), jpeg_bytes(100));
                   },
                   "O conteúdo de uma capa do backup é inválido."},
        WriterCase{"archive_name_taken",
                   [](const fs::path& d, auto&) { write_bytes(d / "w.lumenpage-backup", "old"); },
                   "File exists (os error 17)"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ExtensionCase {
  const char* path;
  bool accepted;
};

class BackupExtension : public ::testing::TestWithParam<ExtensionCase> {};

// The cases show the match ignores case and looks only at the last path component. It also needs a
// non-empty name before the dot, so ".lumenpage-backup" alone is refused.
TEST_P(BackupExtension, IsTheLastComponentsExtensionInAnyCase) {
  EXPECT_EQ(has_backup_extension(GetParam().path), GetParam().accepted) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupExtension,
                         ::testing::Values(ExtensionCase{"/tmp/a.lumenpage-backup", true},
                                           ExtensionCase{"a.LUMENPAGE-Backup", true},
                                           ExtensionCase{"a.b.lumenpage-backup", true},
                                           ExtensionCase{"a.lumenpage-backup.zip", false},
                                           ExtensionCase{".lumenpage-backup", false},
                                           ExtensionCase{"dir/.lumenpage-backup", false},
                                           ExtensionCase{"a.lumenpage-backu", false},
                                           ExtensionCase{"a.lumenpage-backupp", false},
                                           ExtensionCase{"x.lumenpage-backup/..", false},
                                           ExtensionCase{"lumenpage-backup", false},
                                           ExtensionCase{"a.lumenpage_backup", false}));

struct EntryPathCase {
  const char* path;
  const char* file;  // relative to the data folder, or "" when refused
};

class EntryPathMapping : public ::testing::TestWithParam<EntryPathCase> {};

// An empty expected file means refusal with the unmanaged-path text. Otherwise the returned name
// is joined back to its folder and must rebuild the input path, so name keeps its extension.
TEST_P(EntryPathMapping, AcceptsOnlyTheTwoLibraryForms) {
  auto file = library_file_of_entry(GetParam().path);
  if (*GetParam().file == '\0') {
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error(), "O backup contém um caminho de arquivo não gerenciado.");
  } else {
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(
        std::string(file.value().in_covers ? "library/covers/" : "library/") + file.value().name,
        GetParam().file);
  }
}

// Refused forms include an upper-case extension, "..", an empty component, another root folder, a
// nested folder under covers, the covers folder itself and a space in the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryPathMapping,
    ::testing::Values(EntryPathCase{"library/x.epub", "library/x.epub"},
                      EntryPathCase{"library/covers/x.png", "library/covers/x.png"},
                      EntryPathCase{"library/x.EPUB", ""}, EntryPathCase{"library/../x.epub", ""},
                      EntryPathCase{"library//x.epub", ""}, EntryPathCase{"other/x.epub", ""},
                      EntryPathCase{"library/covers/a/x.png", ""},
                      EntryPathCase{"library/covers", ""}, EntryPathCase{"library/a b.epub", ""}));

}  // namespace
}  // namespace lumenpage::backup

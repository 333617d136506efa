/*
 * Checks write_library_cover, which stores a book's cover bytes under library/covers in a data
 * folder and returns the stored path relative to that folder, or an error text. A table of cases
 * feeds one parameterized test. Each row may first shape the folder with its prepare function, and
 * the result is then compared either with the row's path and stored bytes or with its exact error
 * text. Two more tests check what happens to the same book's covers in other formats, and that a
 * refused write followed by a good one leaves a single file.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "library/library_files.h"
#include "support/temp_folder.h"

namespace lumenpage::library {
namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;
using lumenpage::testing::as_bytes;
using lumenpage::testing::read_bytes;
using lumenpage::testing::TempFolder;
using lumenpage::testing::write_bytes;

constexpr const char* kId = "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ab";
constexpr const char* kBadId = "Identificador inválido para a capa do livro.";
constexpr const char* kBadSize = "A capa está vazia ou excede o limite de 10 MiB.";
constexpr const char* kBadImage = "O conteúdo da capa não corresponde a uma imagem permitida.";
constexpr const char* kUnsafeFolder = "A pasta da biblioteca local não é um diretório seguro.";
constexpr const char* kUnsafeTarget = "O destino da capa não é um arquivo regular seguro.";

// A PNG signature followed by four filler bytes, 12 bytes in all, which the PNG rows and sized_png
// start from.
const std::string kPng = "\x89PNG\r\n\x1a\nrest";

// Pads the PNG bytes with 'x' up to size, so the content still opens with the signature; it is
// used for the cover limit and one byte past it.
std::string sized_png(std::size_t size) {
  std::string bytes = kPng;
  bytes.resize(size, 'x');
  return bytes;
}

// When ok is true, expected is the relative path the call must return and the stored file must
// hold bytes; otherwise expected is the exact error text.
struct CoverCase {
  const char* label;
  std::string book_id;
  std::string extension;
  std::string bytes;
  std::function<void(const fs::path& data)> prepare;  // may be empty
  std::string expected;                               // the stored path or the error text
  bool ok;
};

class WriteLibraryCover : public ::testing::TestWithParam<CoverCase> {
 protected:
  TempFolder folder_;
};

TEST_P(WriteLibraryCover, StoresOrRefuses) {
  const auto& row = GetParam();
  // Runs before the call so a row can plant directories, links or files where the cover will go;
  // rows with nullptr start from an empty folder.
  if (row.prepare) row.prepare(folder_.path());
  const auto result =
      write_library_cover(folder_.path(), row.book_id, row.extension, as_bytes(row.bytes));
  if (row.ok) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), row.expected);
    // The returned path is relative, so it is joined to the data folder to read back what was
    // stored.
    EXPECT_EQ(read_bytes(folder_.path() / result.value()), row.bytes);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), row.expected);
  }
}

void make_covers(const fs::path& data) { fs::create_directories(data / "library" / "covers"); }

// Labels become test names, so each must be unique and made of letters, digits and underscores.
// The rows fix the order of checks: an empty body named bmp still gets kBadSize, so size is judged
// before content. An id of 35 or 37 characters, or of 36 with the hyphen moved from index 8 to 9,
// gets kBadId. Content must match the given extension, so PNG bytes named webp are refused, and
// the s suffix keeps the bmp row's NUL bytes. The size limit is inclusive: kMaxCoverBytes bytes
// are stored, one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, WriteLibraryCover,
    ::testing::Values(
        CoverCase{"png_without_library_folder", kId, "png", kPng, nullptr,
                  std::string("library/covers/") + kId + ".png", true},
        CoverCase{"capital_extension_stored_lower", kId, "PNG", kPng, make_covers,
                  std::string("library/covers/") + kId + ".png", true},
        CoverCase{"capital_book_id_kept", "0D6F3C1E-9A2B-4C5D-8E7F-0123456789AB", "png", kPng,
                  nullptr, "library/covers/0D6F3C1E-9A2B-4C5D-8E7F-0123456789AB.png", true},
        CoverCase{"jpeg_as_jpg", kId, "jpg", "\xFF\xD8\xFF\xE0", nullptr,
                  std::string("library/covers/") + kId + ".jpg", true},
        CoverCase{"jpeg_as_jpeg", kId, "jpeg", "\xFF\xD8\xFF\xE0", nullptr,
                  std::string("library/covers/") + kId + ".jpeg", true},
        CoverCase{"exactly_10_mib", kId, "png", sized_png(kMaxCoverBytes), nullptr,
                  std::string("library/covers/") + kId + ".png", true},
        CoverCase{"one_byte_over_10_mib", kId, "png", sized_png(kMaxCoverBytes + 1), nullptr,
                  kBadSize, false},
        CoverCase{"no_bytes_before_signature", kId, "bmp", "", nullptr, kBadSize, false},
        CoverCase{"id_of_35", std::string(kId).substr(1), "png", kPng, nullptr, kBadId, false},
        CoverCase{"id_of_37", std::string(kId) + "a", "png", kPng, nullptr, kBadId, false},
        CoverCase{"id_with_hyphen_at_9", "0d6f3c1e9-a2b-4c5d-8e7f-0123456789ab", "png", kPng,
                  nullptr, kBadId, false},
        CoverCase{"bmp", kId, "bmp", "BM\0\0\0\0\0\0"s, nullptr, kBadImage, false},
        CoverCase{"gif_of_five_bytes", kId, "gif", "GIF89", nullptr, kBadImage, false},
        CoverCase{"png_bytes_as_webp", kId, "webp", kPng, nullptr, kBadImage, false},
        CoverCase{"covers_folder_is_a_link", kId, "png", kPng,
                  [](const fs::path& data) {
                    // The covers folder is a symlink to a real directory, and the call must still
                    // refuse it.
                    fs::create_directories(data / "elsewhere");
                    fs::create_directories(data / "library");
                    fs::create_directory_symlink(data / "elsewhere", data / "library" / "covers");
                  },
                  kUnsafeFolder, false},
        CoverCase{"library_folder_is_a_link", kId, "png", kPng,
                  [](const fs::path& data) {
                    // Here the library folder itself is the link; a covers folder exists behind
                    // it, yet the call refuses.
                    fs::create_directories(data / "elsewhere" / "covers");
                    fs::create_directory_symlink(data / "elsewhere", data / "library");
                  },
                  kUnsafeFolder, false},
        CoverCase{"target_is_a_directory", kId, "png", kPng,
                  [](const fs::path& data) {
                    // A directory already sits at the exact cover path, and the write must refuse
                    // rather than replace it.
                    fs::create_directories(data / "library" / "covers" / (std::string(kId) + ".png"));
                  },
                  kUnsafeTarget, false},
        CoverCase{"target_is_a_link", kId, "png", kPng,
                  [](const fs::path& data) {
                    make_covers(data);
                    // A file outside library that the link at the cover path points to.
                    write_bytes(data / "victim", "keep");
                    fs::create_symlink(data / "victim",
                                       data / "library" / "covers" / (std::string(kId) + ".png"));
                  },
                  kUnsafeTarget, false},
        CoverCase{"library_is_a_file", kId, "png", kPng,
                  [](const fs::path& data) { write_bytes(data / "library", "file"); },
                  "Not a directory (os error 20)", false}),
    [](const auto& info) { return std::string(info.param.label); });

// Same-id gif and jpg files are removed when the webp is written. The png directory, the avif
// link, the file that link points to and another book's cover stay as they were.
TEST(WriteLibraryCoverLeftovers, KeepsOnlyTheNewFormatAndLeavesDirectoriesAlone) {
  TempFolder folder;
  const auto covers = folder.path() / "library" / "covers";
  const std::string id = kId;
  write_bytes(covers / (id + ".gif"), "GIF89a");
  write_bytes(covers / (id + ".jpg"), "\xFF\xD8\xFF");
  fs::create_directory(covers / (id + ".png"));
  write_bytes(covers / "other-book.png", kPng);
  write_bytes(folder.path() / "victim.avif", "keep");
  fs::create_symlink(folder.path() / "victim.avif", covers / (id + ".avif"));

  const auto result =
      write_library_cover(folder.path(), id, "webp", as_bytes("RIFF\0\0\0\0WEBPVP8 "s));
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_TRUE(fs::exists(covers / (id + ".webp")));
  EXPECT_FALSE(fs::exists(covers / (id + ".gif")));
  EXPECT_FALSE(fs::exists(covers / (id + ".jpg")));
  EXPECT_TRUE(fs::is_directory(covers / (id + ".png")));
  EXPECT_TRUE(fs::is_symlink(covers / (id + ".avif")));
  EXPECT_TRUE(fs::exists(covers / "other-book.png"));
  EXPECT_EQ(read_bytes(folder.path() / "victim.avif"), "keep");
}

// An existing cover, a refused write of non-PNG bytes, then an accepted one. The folder must end
// with exactly one entry holding the newest bytes, so neither call leaves a temporary or partial
// file beside the cover.
TEST(WriteLibraryCoverRefusals, LeaveNoFileBehind) {
  TempFolder folder;
  const auto covers = folder.path() / "library" / "covers";
  fs::create_directories(covers);
  write_bytes(covers / (std::string(kId) + ".png"), kPng);
  ASSERT_FALSE(write_library_cover(folder.path(), kId, "png", as_bytes("not a png")).ok());
  ASSERT_TRUE(write_library_cover(folder.path(), kId, "png", as_bytes(kPng + "new")).ok());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(covers)) ++entries;
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(read_bytes(covers / (std::string(kId) + ".png")), kPng + "new");
}

}  // namespace
}  // namespace lumenpage::library

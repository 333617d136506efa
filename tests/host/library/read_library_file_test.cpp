/*
 * Drives read_library_file against one fixed library layout and checks that each name yields
 * either the file's bytes or an exact error text. Book extensions are served from library/ and
 * image extensions from library/covers/, matched without regard to case, so a file in the other
 * folder reads as missing. Names failing the file-name rule get kBadPath and unknown extensions
 * get kBadType. Anything that is not a regular file, links included, gets kNotRegular, and a
 * missing file surfaces the operating system's own message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "library/library_files.h"
#include "support/temp_folder.h"

namespace lumenpage::library {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::TempFolder;
using lumenpage::testing::write_bytes;

constexpr const char* kBadPath = "Caminho inválido para a biblioteca local.";
constexpr const char* kBadType = "Tipo de arquivo inválido para a biblioteca local.";
constexpr const char* kNotRegular = "O item solicitado não é um arquivo regular da biblioteca.";

// Lays out library/ with a few entries, then asks for one name.
struct ReadCase {
  const char* label;
  std::string file_name;
  std::string expected_bytes;  // when expected_error is empty
  std::string expected_error;
};

class ReadLibraryFile : public ::testing::TestWithParam<ReadCase> {
 protected:
  // Entries pair with look-alikes in the wrong folder or of the wrong kind, so the rows can tell
  // which folder and file type the lookup accepts.
  void SetUp() override {
    const auto library = folder_.path() / "library";
    write_bytes(library / "book.epub", "EPUB");
    write_bytes(library / "UPPER.EPUB", "UPPER");
    write_bytes(library / "empty.epub", "");
    write_bytes(library / "covers" / "c.png", "PNGBYTES");
    write_bytes(library / "covers" / "C.JPG", "JPG");
    write_bytes(library / "image.png", "NOT IN COVERS");
    write_bytes(library / "covers" / "inner.epub", "NOT IN LIBRARY");
    write_bytes(folder_.path() / "outside.epub", "OUTSIDE");
    fs::create_directory(library / "folder.epub");
    // Both links are planted inside library/, one to a regular file outside it and one to a
    // directory, and each must be refused rather than followed.
    fs::create_symlink(folder_.path() / "outside.epub", library / "link.epub");
    fs::create_symlink(library / "folder.epub", library / "dirlink.epub");
  }
  TempFolder folder_;
};

TEST_P(ReadLibraryFile, AnswersBytesOrTheFixedText) {
  const auto result = read_library_file(folder_.path(), GetParam().file_name);
  // An empty expected_error marks a success row, which is why the empty book row can expect empty
  // bytes.
  if (GetParam().expected_error.empty()) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(std::string(result.value().begin(), result.value().end()), GetParam().expected_bytes);
  } else {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), GetParam().expected_error);
  }
}

// The empty name fails both rules yet gets kBadPath, showing the name rule runs first. ".." passes
// the name rule and falls to the type check, while a 128-byte name passes to the lookup and reads
// as missing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadLibraryFile,
    ::testing::Values(
        ReadCase{"book", "book.epub", "EPUB", ""},
        ReadCase{"capital_book_extension", "UPPER.EPUB", "UPPER", ""},
        ReadCase{"empty_book", "empty.epub", "", ""},
        ReadCase{"cover_from_covers_folder", "c.png", "PNGBYTES", ""},
        ReadCase{"capital_cover_extension", "C.JPG", "JPG", ""},
        ReadCase{"image_never_from_library_folder", "image.png", "",
                 "No such file or directory (os error 2)"},
        ReadCase{"book_never_from_covers_folder", "inner.epub", "",
                 "No such file or directory (os error 2)"},
        ReadCase{"missing_book", "missing.epub", "", "No such file or directory (os error 2)"},
        ReadCase{"directory_named_like_a_book", "folder.epub", "", kNotRegular},
        ReadCase{"link_to_a_file", "link.epub", "", kNotRegular},
        ReadCase{"link_to_a_directory", "dirlink.epub", "", kNotRegular},
        ReadCase{"empty_name", "", "", kBadPath},
        ReadCase{"name_of_129_bytes", std::string(124, 'a') + ".epub", "", kBadPath},
        ReadCase{"name_of_128_bytes_passes_the_name_rule", std::string(123, 'a') + ".epub", "",
                 "No such file or directory (os error 2)"},
        ReadCase{"non_ascii_letter", "\xC3\xA7.epub", "", kBadPath},
        ReadCase{"blank", "a b.epub", "", kBadPath},
        ReadCase{"slash", "../outside.epub", "", kBadPath},
        ReadCase{"backslash", "a\\b.epub", "", kBadPath},
        ReadCase{"colon", "a:b.epub", "", kBadPath}, ReadCase{"no_dot", "book", "", kBadType},
        ReadCase{"ends_with_its_only_dot", "book.", "", kBadType},
        ReadCase{"dot_dot", "..", "", kBadType},
        ReadCase{"other_extension", "notes.txt", "", kBadType}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumenpage::library

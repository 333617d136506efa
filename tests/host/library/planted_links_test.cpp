// A link planted at each place on the way to a library file is refused, never followed.
#include <gtest/gtest.h>

#include <string>

#include "library/library_files.h"
#include "planted_link.h"

namespace lumenpage::library {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::LinkAt;
using lumenpage::testing::plant_link;
using lumenpage::testing::read_bytes;
using lumenpage::testing::TempFolder;

// Must have the book-id shape, since write_library_cover takes it and the planted cover name is
// built from it.
constexpr const char* kId = "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ab";
// Every read refusal shares the first text, while writes split on whether a folder or the target
// file is the link.
constexpr const char* kNotRegular = "O item solicitado não é um arquivo regular da biblioteca.";
constexpr const char* kUnsafeFolder = "A pasta da biblioteca local não é um diretório seguro.";
constexpr const char* kUnsafeTarget = "O destino da capa não é um arquivo regular seguro.";
// Ends in "old" while the written cover ends in "new", so an unchanged twin shows no write went
// through the link.
const std::string kPng = "\x89PNG\r\n\x1a\nold";

enum class Access { read_book, read_cover, write_cover };

struct LinkCase {
  Access access;
  LinkAt where;
  const char* expected;
};

std::string row_name(const ::testing::TestParamInfo<LinkCase>& info) {
  // Indexed by the enum's value, so this order must match Access.
  static const char* const kAccess[] = {"read_book", "read_cover", "write_cover"};
  return std::string(kAccess[static_cast<int>(info.param.access)]) + "_link_at_" +
         lumenpage::testing::link_position_name(info.param.where);
}

class PlantedLink : public ::testing::TestWithParam<LinkCase> {
 protected:
  TempFolder temp_;
  // Both roots sit under one temporary folder; `outside_` holds the twins the links point at.
  fs::path data_ = temp_.path() / "data";
  fs::path outside_ = temp_.path() / "outside";
};

TEST_P(PlantedLink, IsRefusedWithTheCommandsTextAndNothingOutsideChanges) {
  const auto& row = GetParam();
  // Both cover accesses plant under library/covers. A write targets `<id>.png`, the exact file
  // write_library_cover would create there.
  const bool cover = row.access != Access::read_book;
  const std::string name = row.access == Access::read_book    ? "book.epub"
                           : row.access == Access::read_cover ? "c.png"
                                                              : std::string(kId) + ".png";
  plant_link(data_, outside_, row.where, cover, name, cover ? kPng : "EPUB");

  std::string error;
  if (row.access == Access::write_cover) {
    const std::string fresh = "\x89PNG\r\n\x1a\nnew";
    auto result = write_library_cover(
        data_, kId, "png", {reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size()});
    // If the write unexpectedly succeeds, its value is printed with the failure.
    ASSERT_FALSE(result.ok()) << result.value();
    error = result.error();
  } else {
    auto result = read_library_file(data_, name);
    ASSERT_FALSE(result.ok());
    error = result.error();
  }
  EXPECT_EQ(error, row.expected);
  const fs::path twin = outside_ / "library" / (cover ? "covers" : "") / name;
  EXPECT_EQ(read_bytes(twin), cover ? kPng : "EPUB");
  std::size_t outside_entries = 0;
  // Counting every entry catches any stray file that a followed link would have created outside.
  // plant_link creates both folders for every row, so the count is 3 even for books.
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside_)) {
    ++outside_entries;
  }
  EXPECT_EQ(outside_entries, 3u);  // library, covers and the twin
}

// Reads always end in the not-regular text; writes report an unsafe folder for directory links and
// an unsafe target for a file link.
INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedLink,
    ::testing::Values(LinkCase{Access::read_book, LinkAt::library, kNotRegular},
                      LinkCase{Access::read_book, LinkAt::file, kNotRegular},
                      LinkCase{Access::read_cover, LinkAt::library, kNotRegular},
                      LinkCase{Access::read_cover, LinkAt::covers, kNotRegular},
                      LinkCase{Access::read_cover, LinkAt::file, kNotRegular},
                      LinkCase{Access::write_cover, LinkAt::library, kUnsafeFolder},
                      LinkCase{Access::write_cover, LinkAt::covers, kUnsafeFolder},
                      LinkCase{Access::write_cover, LinkAt::file, kUnsafeTarget}),
    row_name);

}  // namespace
}  // namespace lumenpage::library

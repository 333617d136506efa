/*
 * Checks the file service against the scope that limits it to the library folder in the app's
 * local data. The fixture makes a data folder under a temporary root and configures the service
 * with the default permissions. It reaches the service two ways: JSON bodies for most commands,
 * and a raw body with percent-encoded headers for write_file. The tests show that paths outside
 * the scope are refused with "forbidden path:" plus the resolved path. This holds through ..,
 * backslashes and symbolic links, and nothing outside the scope changes. The tests also cover
 * picked files admitted one at a time, bad write requests, handles and their limit, and arguments
 * nested too deep.
 */
#include "platform/services/fs_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "library/planted_link.h"
#include "platform/core/permissions.h"
#include "service_call.h"
#include "support/temp_folder.h"

namespace lumenpage::platform {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::call;
using lumenpage::testing::LinkAt;
using lumenpage::testing::plant_link;
using lumenpage::testing::read_bytes;
using lumenpage::testing::ServiceAnswer;
using lumenpage::testing::TempFolder;
using lumenpage::testing::write_bytes;
using nlohmann::json;

// Options that resolve a relative path against the app's local data folder.
const json kLocal = {{"baseDir", "AppLocalData"}};

// Percent-encodes everything except letters, digits and -_.~, using upper-case hex. For example,
// "b 1.epub" becomes "b%201.epub", and '/' becomes %2F. write_file needs this because its path and
// options travel in headers.
std::string encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      // The high nibble then the low nibble: a space (0x20) yields '2' then '0'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class FsServiceTest : public ::testing::Test {
 protected:
  FsServiceTest() {
    // The folder sits one level below the temporary root. This leaves room beside it for "outside"
    // files that the scope must never reach.
    data_ = temp_.path() / "com.lumenpage.epubreader";
    fs::create_directories(data_ / "library" / "covers");
    // Run after the folders exist, since later steps follow links and paths inside them.
    service_.configure(default_permissions().fs_scope, data_);
  }

  // write_file carries the bytes as a raw body, with path and options as encoded headers rather
  // than JSON.
  ServiceAnswer write_file(const std::string& path, const std::string& bytes,
                           const json& options = kLocal) {
    return call(service_, "write_file", bytes,
                {{"lumenpage-path", encode(path)}, {"lumenpage-options", encode(options.dump())}},
                true);
  }
  ServiceAnswer with_path(const std::string& command, const std::string& path,
                          json options = kLocal) {
    // Every other command takes {"path", "options"} as one JSON body.
    return call(service_, command, json{{"path", path}, {"options", options}}.dump());
  }

  TempFolder temp_;
  fs::path data_;
  // Declared before service_ so it is constructed first; service_ is built from it. Keeping the
  // pointer lets tests call allow_file on the very scope the service checks.
  std::shared_ptr<PathScope> scope_ = std::make_shared<PathScope>();
  FsService service_{scope_};
};

// A refusal's body is a JSON string holding the message. The status check makes a wrongly accepted
// request fail the test.
std::string error_of(const ServiceAnswer& answer) {
  EXPECT_NE(answer.response.status, 200);
  return json::parse(answer.response.body).get<std::string>();
}

TEST_F(FsServiceTest, WritesReadsMakesFoldersAndRemovesInsideTheLibrary) {
  ASSERT_EQ(
      with_path("mkdir", "library/sub/deeper", {{"baseDir", "AppLocalData"}, {"recursive", true}})
          .response.status,
      200);
  // The length 4 keeps the embedded NUL, which a C string would cut off. This shows the service
  // writes binary data unchanged.
  ASSERT_EQ(write_file("library/sub/deeper/b 1.epub", std::string("\0\xFFok", 4)).response.status,
            200);
  const auto read = with_path("read_file", "library/sub/deeper/b 1.epub");
  EXPECT_EQ(read.response.content_type, "application/octet-stream");
  EXPECT_EQ(read.response.body, std::string("\0\xFFok", 4));
  // The absolute form of the same path needs no base folder.
  EXPECT_EQ(with_path("read_file", (data_ / "library/sub/deeper/b 1.epub").string(), json::object())
                .response.body,
            std::string("\0\xFFok", 4));
  write_bytes(data_ / "library" / "covers" / "c.png", "png");
  EXPECT_EQ(with_path("remove", "library/covers/c.png").response.status, 200);
  EXPECT_FALSE(fs::exists(data_ / "library" / "covers" / "c.png"));
  // Without "recursive", mkdir on a folder that already exists is an error.
  EXPECT_NE(with_path("mkdir", "library/sub").response.status, 200);  // exists, not recursive
}

struct ScopeCase {
  const char* label;
  std::string command;
  std::string path;  // relative to the local data folder
  std::function<void(const fs::path& data)> prepare;
};

class ScopeRefusal : public FsServiceTest, public ::testing::WithParamInterface<ScopeCase> {};

// reader.db beside the library and outside.txt beside the data folder are written first.
// Afterwards their contents show that a refused command changed neither.
TEST_P(ScopeRefusal, IsForbiddenAndTouchesNothing) {
  write_bytes(data_ / "reader.db", "db");
  write_bytes(temp_.path() / "outside.txt", "outside");
  if (GetParam().prepare) GetParam().prepare(data_);
  const auto answer = GetParam().command == "write_file"
                          ? write_file(GetParam().path, "new")
                          : with_path(GetParam().command, GetParam().path);
  // The message begins with the data folder's absolute path, so relative paths are reported after
  // being resolved against the base.
  EXPECT_TRUE(error_of(answer).starts_with("forbidden path: " + data_.string()))
      << error_of(answer);
  EXPECT_EQ(read_bytes(data_ / "reader.db"), "db");
  EXPECT_EQ(read_bytes(temp_.path() / "outside.txt"), "outside");
}

// Places a link inside the library that points at a file outside the data folder. Reads and writes
// through it must be refused.
void link_outside(const fs::path& data) {
  fs::create_symlink(data.parent_path() / "outside.txt", data / "library" / "link.epub");
}

// library2 checks that a shared name prefix is not taken as being inside library. "." is the data
// folder itself, which lies outside the scope.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScopeRefusal,
    ::testing::Values(
        ScopeCase{"file_beside_library", "read_file", "reader.db", nullptr},
        ScopeCase{"write_beside_library", "write_file", "reader.db", nullptr},
        ScopeCase{"remove_beside_library", "remove", "reader.db", nullptr},
        ScopeCase{"sibling_with_library_prefix", "mkdir", "library2", nullptr},
        ScopeCase{"data_folder_itself", "read_file", ".", nullptr},
        ScopeCase{"parent_step", "read_file", "library/../reader.db", nullptr},
        ScopeCase{"parent_step_inside", "write_file", "library/covers/../x.epub", nullptr},
        ScopeCase{"backslash", "read_file", "library\\..\\reader.db", nullptr},
        ScopeCase{"link_to_outside_read", "read_file", "library/link.epub", link_outside},
        ScopeCase{"link_to_outside_write", "write_file", "library/link.epub", link_outside},
        ScopeCase{"dangling_link_to_outside", "write_file", "library/dangling.epub",
                  [](const fs::path& data) {
                    // The target does not exist yet. A write through the dangling link must not
                    // create it outside.
                    fs::create_symlink(data.parent_path() / "new.txt",
                                       data / "library" / "dangling.epub");
                  }},
        ScopeCase{"linked_covers_folder", "write_file", "library/covers2/x.png",
                  [](const fs::path& data) {
                    // A folder link inside the library whose target is the temporary root. A write
                    // below it would land outside.
                    fs::create_directory_symlink(data.parent_path(), data / "library" / "covers2");
                  }}),
    [](const auto& info) { return std::string(info.param.label); });

// A link planted at each place of a library path, pointing at an identical copy outside.
struct PlantedCase {
  const char* command;
  LinkAt where;
  bool refused;  // else the command works on the link itself
};

class PlantedLinkInFsPath : public FsServiceTest,
                            public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinkInFsPath, IsForbiddenAndNothingOutsideChanges) {
  const auto& row = GetParam();
  const auto outside = temp_.path() / "outside";
  plant_link(data_, outside, row.where, true, "c.png", "PNG");
  const std::string command = row.command;
  // For mkdir the path goes one level below c.png, so every planted position lies on the path to
  // the new folder.
  const std::string path = command == "mkdir" ? "library/covers/c.png/new" : "library/covers/c.png";
  const auto answer =
      command == "write_file" ? write_file(path, "new")
      : command == "mkdir"
          ? with_path("mkdir", path, {{"baseDir", "AppLocalData"}, {"recursive", true}})
      : command == "open"
          ? with_path("open", path,
                      {{"baseDir", "AppLocalData"}, {"write", true}, {"truncate", true}})
          : with_path(command, path);
  if (row.refused) {
    // Here the refusal names the exact joined path, with the same spelling as the request.
    EXPECT_EQ(error_of(answer), "forbidden path: " + (data_ / path).string());
  } else {
    EXPECT_EQ(answer.response.status, 200) << answer.response.body;
  }
  // The copy outside keeps its original contents whatever the command was.
  EXPECT_EQ(read_bytes(outside / "library" / "covers" / "c.png"), "PNG");
  std::size_t outside_entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(outside)) {
    ++outside_entries;
  }
  // Exactly three entries remain outside, so no command created a file or folder there.
  EXPECT_EQ(outside_entries, 3u);  // library, covers and the twin
}

// Builds row names such as "read_file_link_at_" followed by the position's name.
std::string planted_row_name(const ::testing::TestParamInfo<PlantedCase>& info) {
  return std::string(info.param.command) + "_link_at_" +
         lumenpage::testing::link_position_name(info.param.where);
}

// Every command is refused when the link sits at the library or covers folder. Only remove with
// the link at the file itself is allowed, because it deletes the link and not its target.
INSTANTIATE_TEST_SUITE_P(Rows, PlantedLinkInFsPath,
                         ::testing::Values(PlantedCase{"read_file", LinkAt::library, true},
                                           PlantedCase{"read_file", LinkAt::covers, true},
                                           PlantedCase{"read_file", LinkAt::file, true},
                                           PlantedCase{"write_file", LinkAt::library, true},
                                           PlantedCase{"write_file", LinkAt::covers, true},
                                           PlantedCase{"write_file", LinkAt::file, true},
                                           PlantedCase{"open", LinkAt::library, true},
                                           PlantedCase{"open", LinkAt::covers, true},
                                           PlantedCase{"open", LinkAt::file, true},
                                           PlantedCase{"mkdir", LinkAt::library, true},
                                           PlantedCase{"mkdir", LinkAt::covers, true},
                                           PlantedCase{"mkdir", LinkAt::file, true},
                                           PlantedCase{"remove", LinkAt::library, true},
                                           PlantedCase{"remove", LinkAt::covers, true},
                                           PlantedCase{"remove", LinkAt::file, false}),
                         planted_row_name);

TEST_F(FsServiceTest, RefusesRelativePathsWithoutBaseAndOtherBases) {
  // With no baseDir a relative path cannot be resolved, so it is reported exactly as given.
  EXPECT_EQ(error_of(with_path("read_file", "library/x.epub", json::object())),
            "forbidden path: library/x.epub");
  // A base other than AppLocalData is rejected by name before any path check.
  EXPECT_EQ(error_of(with_path("read_file", "library/x.epub", {{"baseDir", "Home"}})),
            "unsupported base directory: \"Home\"");
}

TEST_F(FsServiceTest, RemovingALinkRemovesTheLinkNotItsTarget) {
  write_bytes(data_ / "library" / "target.epub", "kept");
  fs::create_symlink(data_ / "library" / "target.epub", data_ / "library" / "link.epub");
  ASSERT_EQ(with_path("remove", "library/link.epub").response.status, 200);
  // Only the link is gone; the file it pointed at keeps its contents.
  EXPECT_FALSE(fs::is_symlink(data_ / "library" / "link.epub"));
  EXPECT_EQ(read_bytes(data_ / "library" / "target.epub"), "kept");
}

// Files outside the library become readable only one at a time, through allow_file on the shared
// scope.
TEST_F(FsServiceTest, PickedFileIsReadableAndItsNeighbourIsNot) {
  const auto picked = temp_.path() / "Downloads" / "picked.epub";
  write_bytes(picked, "EPUB");
  write_bytes(temp_.path() / "Downloads" / "other.epub", "OTHER");
  const json none = json::object();
  EXPECT_EQ(error_of(with_path("read_file", picked.string(), none)),
            "forbidden path: " + picked.string());
  scope_->allow_file(picked);
  // The absolute path needs no base once the file has been allowed.
  EXPECT_EQ(with_path("read_file", picked.string(), none).response.body, "EPUB");
  const auto other = temp_.path() / "Downloads" / "other.epub";
  EXPECT_EQ(error_of(with_path("read_file", other.string(), none)),
            "forbidden path: " + other.string());
  // A fresh scope (the next run) has forgotten it.
  auto next_run = std::make_shared<PathScope>();
  FsService next(next_run);
  next.configure(default_permissions().fs_scope, data_);
  // A new scope starts with only the configured patterns, so the file picked earlier is refused
  // again.
  EXPECT_NE(call(next, "read_file", json{{"path", picked.string()}}.dump()).response.status, 200);
}

TEST_F(FsServiceTest, BadWriteRequestsLeaveNoFile) {
  // The options header decodes to text that is not valid JSON.
  EXPECT_NE(
      call(service_, "write_file", "x",
           {{"lumenpage-path", encode("library/a.epub")}, {"lumenpage-options", "%7Bnot-json"}},
           true)
          .response.status,
      200);
  // A percent sign followed by a single hex digit cannot be decoded.
  EXPECT_NE(
      call(service_, "write_file", "x", {{"lumenpage-path", "library%2"}}, true).response.status,
      200);
  // With no path header at all, the request is refused.
  EXPECT_NE(call(service_, "write_file", "x", {}, true).response.status, 200);
  // The parent folder does not exist, so the write fails rather than creating folders.
  EXPECT_NE(write_file("library/missing-folder/a.epub", "x").response.status, 200);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(data_ / "library"))
    ++entries;
  // covers is the only entry left in the library, so none of the failed requests left a file
  // behind.
  EXPECT_EQ(entries, 1u);  // covers/
}

TEST_F(FsServiceTest, OpenAndWriteGoThroughAHandle) {
  const auto opened =
      call(service_, "open",
           json{{"path", "library/h.epub"},
                {"options", {{"baseDir", "AppLocalData"}, {"write", true}, {"create", true}}}}
               .dump());
  ASSERT_EQ(opened.response.status, 200) << opened.response.body;
  // open answers with a resource id. Later handle commands such as write name it as "rid".
  const auto rid = json::parse(opened.response.body);
  // The data array holds the byte values of "hi". The answer is the number of bytes written.
  EXPECT_EQ(call(service_, "write", json{{"rid", rid}, {"data", {104, 105}}}.dump()).response.body,
            "2");
  // The file is read only after shutdown, when the service has closed its handles.
  service_.shutdown();
  EXPECT_EQ(read_bytes(data_ / "library" / "h.epub"), "hi");
}

// Counts this process's open descriptors on Linux. Every count uses the same directory walk, so
// comparing two counts cancels its own effect.
std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(FsServiceTest, OpenHandsOutABoundedNumberOfHandles) {
  const std::size_t before = open_descriptors();
  const std::string request =
      json{{"path", "library/h.epub"},
           {"options", {{"baseDir", "AppLocalData"}, {"write", true}, {"create", true}}}}
          .dump();
  // Up to kMaxOpenFiles opens succeed, and each holds one descriptor.
  for (std::size_t i = 0; i < FsService::kMaxOpenFiles; ++i) {
    ASSERT_EQ(call(service_, "open", request).response.status, 200) << i;
  }
  // Each further open fails with the "Too many open files" message, and none of the 300 attempts
  // holds a descriptor.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(error_of(call(service_, "open", request)),
              "failed to open file at path: " + (data_ / "library" / "h.epub").string() +
                  " with error: Too many open files (os error 24)");
  }
  EXPECT_EQ(open_descriptors(), before + FsService::kMaxOpenFiles);
  service_.shutdown();
  // shutdown releases every handle, bringing the count back to where it started.
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(FsServiceTest, RefusesArgumentsNestedTooDeep) {
  // 200,000 nested arrays: far past the 128-level limit. The check must report this rather than
  // recurse through all of them.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  const std::string reason = "the arguments nest arrays and objects deeper than 128 levels";
  // The error names `path` even though the deep part is under options, since it is reported
  // against the body as a whole.
  EXPECT_EQ(
      error_of(call(service_, "read_file", R"({"path":"library/a.epub","options":)" + deep + "}")),
      "invalid args `path` for command `read_file`: " + reason);
  // For write_file the options travel as their own header, so the error names `options`.
  EXPECT_EQ(
      error_of(call(service_, "write_file", "x",
                    {{"lumenpage-path", "library%2Fa.epub"}, {"lumenpage-options", deep}}, true)),
      "invalid args `options` for command `write_file`: " + reason);
  // Neither refusal created the file.
  EXPECT_FALSE(fs::exists(data_ / "library" / "a.epub"));
  // 128 levels in all (the arguments object and 127 arrays) are read as usual.
  const std::string at_limit = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(error_of(call(service_, "read_file",
                          R"({"path":"library/a.epub","options":)" + at_limit + "}"))
                .find("deeper"),
            std::string::npos);
}

// The default patterns are matched against plain strings here, without touching the disk. They
// admit the library folder itself and anything at any depth below it, including hidden names. They
// reject the data folder, its other files, siblings that share a prefix, and a shortened name.
TEST(PathPattern, AdmitsExactlyTheLibraryAndEverythingBelowIt) {
  const auto scope = default_permissions().fs_scope;
  PathScope paths;
  paths.configure(scope, "/data/app");
  EXPECT_TRUE(paths.is_allowed("/data/app/library"));
  EXPECT_TRUE(paths.is_allowed("/data/app/library/a.epub"));
  EXPECT_TRUE(paths.is_allowed("/data/app/library/covers/a.png"));
  EXPECT_TRUE(paths.is_allowed("/data/app/library/.hidden"));
  EXPECT_FALSE(paths.is_allowed("/data/app"));
  EXPECT_FALSE(paths.is_allowed("/data/app/reader.db"));
  EXPECT_FALSE(paths.is_allowed("/data/app/library2/a.epub"));
  EXPECT_FALSE(paths.is_allowed("/data/app/librar"));
}

}  // namespace
}  // namespace lumenpage::platform

/*
 * Drives dispatch_command end to end: argument checking and its error text, the rule that backup
 * commands take only a path picked in the matching dialog, a comparison of the built command table
 * with its JSON description, and the byte-array encoding of file contents. The dispatch helper
 * sends one request, counts responder calls and pumps the GLib main loop until a deferred answer
 * arrives. The data folder lives under an XDG_DATA_HOME that main points at a temporary folder.
 * The Dispatch fixture wipes that folder before and after each test.
 */
#include "dispatch/dispatch.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>

#include "dispatch/host_commands.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"
#include "support/temp_folder.h"

namespace lumenpage::dispatch {
namespace {

namespace fs = std::filesystem;
using lumenpage::testing::read_bytes;
using lumenpage::testing::write_bytes;
using nlohmann::json;

constexpr const char* kId = "0d6f3c1e-9a2b-4c5d-8e7f-0123456789ab";

// One dispatch outcome; status and body are those of the single responder call.
struct Answer {
  bool handled = false;
  bool at_once = false;  // answered before dispatch_command returned
  int status = 0;
  std::string body;
};

// picks stands for the paths the file dialogs returned; the default scope allows none.
Answer dispatch(std::string name, std::string body, bool raw = false,
                const platform::PathScope& picks = platform::PathScope()) {
  platform::CommandRequest request;
  request.name = std::move(name);
  request.body = std::move(body);
  request.raw_body = raw;
  request.window_label = "main";
  Answer answer;
  int calls = 0;
  // handled false means the name was left to the framework, and the responder must then never run.
  answer.handled = dispatch_command(
      request,
      [&](platform::CommandResponse response) {
        ++calls;
        answer.status = response.status;
        answer.body = response.body;
      },
      picks);
  // A synchronous answer has already happened at this point; a deferred one arrives only while the
  // loop below runs.
  answer.at_once = calls == 1;
  // the backup commands answer later, from their worker through the main loop
  const gint64 deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
  // Iterates the default context without blocking and sleeps 1 ms per round, for up to 60 seconds;
  // the loop is skipped when the answer came at once.
  while (answer.handled && calls == 0 && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  // Expects exactly one response for a handled command and none otherwise.
  EXPECT_EQ(calls, answer.handled ? 1 : 0);
  return answer;
}

// The error text that the page receives as the rejection reason.
std::string error_text(const Answer& answer) {
  EXPECT_NE(answer.status, 200) << answer.body;
  // Refusals carry a JSON string as their body; parsing it fails for any other shape.
  return json::parse(answer.body).get<std::string>();
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder lies under the XDG_DATA_HOME that main sets, so removing it never touches a real
    // user's data.
    folder_ = platform::local_data_folder().value();
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

struct ArgumentCase {
  const char* label;
  std::string command;
  std::string body;
  bool raw;
  std::string error;
};

class ArgumentError : public Dispatch, public ::testing::WithParamInterface<ArgumentCase> {};

// Every argument error has the form "invalid args `key` for command `name`: reason". No library
// folder may appear, which shows that the command did not run.
TEST_P(ArgumentError, NamesTheKeyAndTheCommandAndRunsNothing) {
  const auto answer = dispatch(GetParam().command, GetParam().body, GetParam().raw);
  ASSERT_TRUE(answer.handled);
  EXPECT_EQ(error_text(answer), GetParam().error);
  EXPECT_FALSE(fs::exists(folder_ / "library"));
}

// Opens a write_library_cover body up to the value of "bytes"; each row appends that value and the
// closing brace.
const std::string kCover = std::string(R"({"bookId":")") + kId + R"(","extension":"png","bytes":)";
const std::string kPngStart = "137,80,78,71,13,10,26,10";

// An empty body reads as {} and reports a missing key. A raw body, an array body and trailing text
// each have their own reason. The depth limit counts the enclosing object, so 128 inner arrays
// make 129 levels. Byte values must be integers from 0 to 255. The key named in each error follows
// the argument order: bookId before bytes.
INSTANTIATE_TEST_SUITE_P(
    Rows, ArgumentError,
    ::testing::Values(
        ArgumentCase{"missing_file_name", "read_library_file", "{}", false,
                     "invalid args `fileName` for command `read_library_file`: command "
                     "read_library_file missing required key fileName"},
        ArgumentCase{"empty_body", "read_library_file", "", false,
                     "invalid args `fileName` for command `read_library_file`: command "
                     "read_library_file missing required key fileName"},
        ArgumentCase{"file_name_number", "read_library_file", R"({"fileName":5})", false,
                     "invalid args `fileName` for command `read_library_file`: invalid type: "
                     "integer `5`, expected a string"},
        ArgumentCase{"file_name_null", "read_library_file", R"({"fileName":null})", false,
                     "invalid args `fileName` for command `read_library_file`: invalid type: "
                     "null, expected a string"},
        ArgumentCase{"raw_body", "read_library_file", "\x01\x02", true,
                     "invalid args `fileName` for command `read_library_file`: command "
                     "read_library_file expected a value for key fileName but the IPC call used a "
                     "bytes payload"},
        ArgumentCase{"malformed_json", "read_library_file", R"({"fileName":"a.epub")", false,
                     "invalid args `fileName` for command `read_library_file`: the arguments are "
                     "not valid JSON"},
        ArgumentCase{"trailing_text", "read_library_file", R"({"fileName":"a.epub"} x)", false,
                     "invalid args `fileName` for command `read_library_file`: the arguments are "
                     "not valid JSON"},
        ArgumentCase{"array_body", "read_library_file", R"(["a.epub"])", false,
                     "invalid args `fileName` for command `read_library_file`: the arguments are "
                     "not valid JSON"},
        // 200,000 levels (400 KB) once overflowed the stack while the arguments were copied.
        ArgumentCase{"nested_two_hundred_thousand_deep", "read_library_file",
                     R"({"fileName":"a.epub","extra":)" + std::string(200000, '[') +
                         std::string(200000, ']') + "}",
                     false,
                     "invalid args `fileName` for command `read_library_file`: the arguments "
                     "nest arrays and objects deeper than 128 levels"},
        ArgumentCase{"bytes_nested_one_too_deep", "write_library_cover",
                     kCover + std::string(128, '[') + std::string(128, ']') + "}", false,
                     "invalid args `bookId` for command `write_library_cover`: the arguments "
                     "nest arrays and objects deeper than 128 levels"},
        ArgumentCase{"missing_book_id", "write_library_cover", R"({"extension":"png","bytes":[]})",
                     false,
                     "invalid args `bookId` for command `write_library_cover`: command "
                     "write_library_cover missing required key bookId"},
        ArgumentCase{"missing_bytes", "write_library_cover",
                     std::string(R"({"bookId":")") + kId + R"(","extension":"png"})", false,
                     "invalid args `bytes` for command `write_library_cover`: command "
                     "write_library_cover missing required key bytes"},
        ArgumentCase{"byte_of_256", "write_library_cover", kCover + "[" + kPngStart + ",256]}",
                     false,
                     "invalid args `bytes` for command `write_library_cover`: invalid value: "
                     "integer `256`, expected u8"},
        ArgumentCase{"byte_of_1000", "write_library_cover", kCover + "[" + kPngStart + ",1000]}",
                     false,
                     "invalid args `bytes` for command `write_library_cover`: invalid value: "
                     "integer `1000`, expected u8"},
        ArgumentCase{"negative_byte", "write_library_cover", kCover + "[-1," + kPngStart + "]}",
                     false,
                     "invalid args `bytes` for command `write_library_cover`: invalid value: "
                     "integer `-1`, expected u8"},
        ArgumentCase{"fractional_byte", "write_library_cover", kCover + "[" + kPngStart + ",1.5]}",
                     false,
                     "invalid args `bytes` for command `write_library_cover`: invalid type: "
                     "floating point `1.5`, expected u8"},
        ArgumentCase{"text_byte", "write_library_cover", kCover + R"([137,"80"]})", false,
                     "invalid args `bytes` for command `write_library_cover`: invalid type: "
                     "string \"80\", expected u8"},
        ArgumentCase{"bytes_as_text", "write_library_cover", kCover + R"("iVBORw0")" + "}", false,
                     "invalid args `bytes` for command `write_library_cover`: invalid type: "
                     "string \"iVBORw0\", expected a sequence"},
        ArgumentCase{"nested_array", "write_library_cover", kCover + "[[137]]}", false,
                     "invalid args `bytes` for command `write_library_cover`: invalid type: "
                     "sequence, expected u8"},
        ArgumentCase{"missing_source_path", "inspect_local_backup", "{}", false,
                     "invalid args `sourcePath` for command `inspect_local_backup`: command "
                     "inspect_local_backup missing required key sourcePath"},
        ArgumentCase{"missing_manifest", "create_local_backup", R"({"destinationPath":"/tmp/x"})",
                     false,
                     "invalid args `manifestJson` for command `create_local_backup`: command "
                     "create_local_backup missing required key manifestJson"},
        ArgumentCase{
            "missing_expected_manifest", "restore_local_backup_files", R"({"sourcePath":"/tmp/x"})",
            false,
            "invalid args `expectedManifestJson` for command `restore_local_backup_files`: "
            "command restore_local_backup_files missing required key expectedManifestJson"}),
    [](const auto& info) { return std::string(info.param.label); });

// The backup commands take only a path picked in the dialog of their own action.
struct PickCase {
  const char* label;
  std::string command;
  // Used with allow_file to say which dialog returned the path.
  const char* picked;  // the dialog's answer, relative to the test folder; null: nothing picked
  platform::PickedIn dialog;
  const char* sent;     // the path the command names, relative to the test folder
  std::string outcome;  // the error text, or "" when the command ran
};

class PickedPath : public Dispatch, public ::testing::WithParamInterface<PickCase> {};

// A backup command runs only for a path that was picked in the dialog its action takes: save for
// create, open for inspect and restore. On refusal nothing may appear in the backups folder.
TEST_P(PickedPath, IsTheOnlyPathABackupCommandTakes) {
  const auto& row = GetParam();
  lumenpage::testing::TempFolder backups;
  platform::PathScope picks;
  // With nothing picked the scope stays empty, so every path is refused.
  if (row.picked != nullptr) picks.allow_file(backups.path() / row.picked, row.dialog);
  const std::string sent = (backups.path() / row.sent).string();
  const std::string manifest = R"({"format":"lumenpage-backup","version":1,"data":{"books":[]}})";
  // Both bodies carry a valid empty manifest, so any refusal can only come from the path check.
  json body = row.command == "create_local_backup"
                  ? json{{"destinationPath", sent}, {"manifestJson", manifest}}
                  : json{{"sourcePath", sent}, {"expectedManifestJson", manifest}};
  const auto answer = dispatch(row.command, body.dump(), false, picks);
  if (row.outcome.empty()) {
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_TRUE(fs::exists(sent));
  } else {
    EXPECT_EQ(error_text(answer), row.outcome);
    EXPECT_TRUE(fs::is_empty(backups.path()));
  }
}

constexpr const char* kNotPickedDestination = "O destino do backup é inválido.";
constexpr const char* kNotPickedSource = "Selecione um arquivo .lumenpage-backup.";
constexpr auto kOpen = platform::PickedIn::open_dialog;
constexpr auto kSave = platform::PickedIn::save_dialog;

// create_with_the_extension_the_page_adds shows that a save pick of "b" also allows
// "b.lumenpage-backup". inspect_picked_in_open_reaches_the_archive passes the path check and fails
// only when the file is opened, which is why the operating-system text is expected.
INSTANTIATE_TEST_SUITE_P(
    Rows, PickedPath,
    ::testing::Values(PickCase{"create_picked_in_save", "create_local_backup", "b.lumenpage-backup",
                               kSave, "b.lumenpage-backup", ""},
                      PickCase{"create_with_the_extension_the_page_adds", "create_local_backup",
                               "b", kSave, "b.lumenpage-backup", ""},
                      PickCase{"create_nothing_picked", "create_local_backup", nullptr, kSave,
                               "b.lumenpage-backup", kNotPickedDestination},
                      PickCase{"create_picked_in_open", "create_local_backup", "b.lumenpage-backup",
                               kOpen, "b.lumenpage-backup", kNotPickedDestination},
                      PickCase{"create_beside_the_pick", "create_local_backup",
                               "b.lumenpage-backup", kSave, "c.lumenpage-backup",
                               kNotPickedDestination},
                      PickCase{"inspect_nothing_picked", "inspect_local_backup", nullptr, kOpen,
                               "b.lumenpage-backup", kNotPickedSource},
                      PickCase{"inspect_picked_in_save", "inspect_local_backup",
                               "b.lumenpage-backup", kSave, "b.lumenpage-backup", kNotPickedSource},
                      PickCase{"inspect_picked_in_open_reaches_the_archive", "inspect_local_backup",
                               "b.lumenpage-backup", kOpen, "b.lumenpage-backup",
                               "No such file or directory (os error 2)"},
                      PickCase{"restore_nothing_picked", "restore_local_backup_files", nullptr,
                               kOpen, "b.lumenpage-backup", kNotPickedSource},
                      PickCase{"restore_picked_in_save", "restore_local_backup_files",
                               "b.lumenpage-backup", kSave, "b.lumenpage-backup",
                               kNotPickedSource}),
    [](const auto& info) { return std::string(info.param.label); });

// The table the build made of config/host-commands.json says what the file says.
TEST(HostCommands, AreTheCommandsOfTheDescription) {
  // LUMENPAGE_HOST_COMMANDS is the path given by the build. Entries are compared by index, so the
  // order in the file must match kHostCommands.
  std::ifstream in(LUMENPAGE_HOST_COMMANDS);
  const auto described = json::parse(in).at("commands");
  ASSERT_EQ(described.size(), std::size(kHostCommands));
  for (std::size_t i = 0; i < described.size(); ++i) {
    const auto& command = kHostCommands[i];
    EXPECT_EQ(described[i].at("name"), command.name);
    EXPECT_EQ(described[i].at("localData"), command.local_data) << command.name;
    const auto& arguments = described[i].at("arguments");
    ASSERT_EQ(arguments.size(), command.arguments.size()) << command.name;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
      const auto& argument = command.arguments[k];
      EXPECT_EQ(arguments[k].at("key"), argument.key) << command.name;
      EXPECT_EQ(arguments[k].at("kind"), argument.kind == ArgumentKind::text ? "text" : "bytes");
      // A missing "picked" reads as "" through value(), so an argument with no dialog must leave
      // the key out of the file.
      const std::string picked = !argument.picked                                      ? ""
                                 : *argument.picked == platform::PickedIn::open_dialog ? "open"
                                                                                       : "save";
      EXPECT_EQ(arguments[k].value("picked", ""), picked) << command.name << " " << argument.key;
    }
  }
}

// Whatever a command is, it takes its arguments in the described order and runs nothing without
// them.
TEST_F(Dispatch, RefusesEachDescribedCommandWithoutItsFirstArgument) {
  // Commands without arguments are skipped, since "{}" is a full body for them.
  for (const auto& command : kHostCommands) {
    if (command.arguments.empty()) continue;
    const std::string name(command.name);
    const std::string key(command.arguments[0].key);
    // The missing key reported is always the first described one, so arguments are checked in
    // their described order.
    EXPECT_EQ(error_text(dispatch(name, "{}")), "invalid args `" + key + "` for command `" + name +
                                                    "`: command " + name +
                                                    " missing required key " + key);
  }
  EXPECT_FALSE(fs::exists(folder_ / "library"));
}

TEST_F(Dispatch, LeavesEveryOtherNameToTheFramework) {
  // Case changes, an added or dropped last letter, a plugin-style name and the empty name all fall
  // through, which shows that names match exactly.
  for (const char* name :
       {"Read_library_file", "read_library_files", "read_library_fil", "write_library_covers",
        "inspect_local_backupx", "plugin:fs|read_file", "", "restore_local_backup_filez", "x"}) {
    EXPECT_FALSE(dispatch(name, "{}").handled) << name;
  }
}

// Every value from 0 to 255 comes back as a plain decimal number. The unknown "extra" key is
// ignored, and an empty file gives "[]".
TEST_F(Dispatch, ReadsEveryByteValueAsANumberArray) {
  std::string all;
  for (int value = 0; value < 256; ++value) all.push_back(static_cast<char>(value));
  write_bytes(folder_ / "library" / "book.epub", all);
  write_bytes(folder_ / "library" / "empty.epub", "");
  const auto answer = dispatch("read_library_file", R"({"fileName":"book.epub","extra":[1,{}]})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  json expected = json::array();
  for (int value = 0; value < 256; ++value) expected.push_back(value);
  EXPECT_EQ(answer.body, expected.dump());
  EXPECT_EQ(dispatch("read_library_file", R"({"fileName":"empty.epub"})").body, "[]");
}

TEST_F(Dispatch, ReadsABookOnTheWorkerAndACoverAtOnce) {
  write_bytes(folder_ / "library" / "book.EPUB", "PK");
  write_bytes(folder_ / "library" / "covers" / "cover.png", "\x89PNG");
  // The ".EPUB" file is read on the worker and answered later, while the cover is answered before
  // dispatch_command returns.
  for (const auto& [name, answered_at_once, body] :
       {std::tuple{"book.EPUB", false, "[80,75]"},
        std::tuple{"cover.png", true, "[137,80,78,71]"}}) {
    const auto answer =
        dispatch("read_library_file", std::string(R"({"fileName":")") + name + R"("})");
    EXPECT_EQ(answer.at_once, answered_at_once) << name;
    EXPECT_EQ(answer.body, body) << name;
  }
}

// Library refusals arrive as JSON strings; a missing file carries the operating system's error
// text.
TEST_F(Dispatch, PassesTheLibraryRefusalsOnAsText) {
  EXPECT_EQ(error_text(dispatch("read_library_file", R"({"fileName":"../reader.db"})")),
            "Caminho inválido para a biblioteca local.");
  EXPECT_EQ(error_text(dispatch("read_library_file", R"({"fileName":".."})")),
            "Tipo de arquivo inválido para a biblioteca local.");
  EXPECT_EQ(error_text(dispatch("read_library_file", R"({"fileName":"missing.epub"})")),
            "No such file or directory (os error 2)");
  EXPECT_EQ(error_text(dispatch("write_library_cover",
                                R"({"bookId":"../../x","extension":"png","bytes":[137]})")),
            "Identificador inválido para a capa do livro.");
}

TEST_F(Dispatch, StoresACoverAndAnswersItsPath) {
  const auto answer =
      dispatch("write_library_cover",
               std::string(R"({"bookId":")") + kId +
                   R"(","extension":"PNG","bytes":[ 137 , 80,78,71,13,10,26,10,0 ]})");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(json::parse(answer.body), std::string("library/covers/") + kId + ".png");
  // The length 9 is passed explicitly so that the trailing zero byte is kept in the expected
  // string instead of ending it.
  EXPECT_EQ(read_bytes(folder_ / "library" / "covers" / (std::string(kId) + ".png")),
            std::string("\x89PNG\r\n\x1a\n\0", 9));
}

TEST_F(Dispatch, AnyCutOfABodyIsAnErrorAndWritesNothing) {
  const std::string body = kCover + "[" + kPngStart + ",0]}";
  // Covers every proper prefix from the empty body up to one byte short. None may succeed, and no
  // library folder may appear.
  for (std::size_t size = 0; size < body.size(); ++size) {
    const auto answer = dispatch("write_library_cover", body.substr(0, size));
    ASSERT_TRUE(answer.handled);
    EXPECT_NE(answer.status, 200) << body.substr(0, size);
  }
  EXPECT_FALSE(fs::exists(folder_ / "library"));
}

TEST(EncodeByteArray, MatchesTheJsonOfEveryValue) {
  std::vector<std::uint8_t> bytes;
  json expected = json::array();
  // Three descending runs of 0 to 255, 768 bytes in all, so the encoding must equal nlohmann's
  // compact dump for every value.
  for (int round = 0; round < 3; ++round) {
    for (int value = 255; value >= 0; --value) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      expected.push_back(value);
    }
  }
  EXPECT_EQ(platform::encode_byte_array(bytes), expected.dump());
  EXPECT_EQ(platform::encode_byte_array({}), "[]");
}

}  // namespace
}  // namespace lumenpage::dispatch

int main(int argc, char** argv) {
  // Before anything asks GLib for the data folder, which it reads once.
  static lumenpage::testing::TempFolder data_home;
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

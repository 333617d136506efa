// The dialogs' options as the page sends them, and every option of another kind refused with the
// framework's argument error instead of being read as its default.
#include "platform/gtk/dialog_options.h"

#include <gtest/gtest.h>

#include <string>

namespace lumenpage::platform {
namespace {

using nlohmann::json;

// Well-formed input for each reader: an open dialog with one filter whose * extension is kept as
// given, a save dialog with only defaultPath and so no filters, and a message with two custom
// button labels.
TEST(DialogOptions, ReadsWhatThePageSends) {
  const auto open = read_file_dialog_options(
      "open", json::parse(R"({"options":{"title":"Abrir","multiple":false,"directory":false,
        "filters":[{"name":"EPUB","extensions":["epub","*"]}]}})"));
  ASSERT_TRUE(open.ok()) << open.error();
  EXPECT_EQ(open.value().title, "Abrir");
  EXPECT_FALSE(open.value().multiple);
  ASSERT_EQ(open.value().filters.size(), 1u);
  EXPECT_EQ(open.value().filters[0].name, "EPUB");
  EXPECT_EQ(open.value().filters[0].extensions, (std::vector<std::string>{"epub", "*"}));

  const auto save = read_file_dialog_options(
      "save", json::parse(R"({"options":{"defaultPath":"/tmp/b.lumenpage-backup"}})"));
  ASSERT_TRUE(save.ok()) << save.error();
  EXPECT_EQ(save.value().default_path, "/tmp/b.lumenpage-backup");
  EXPECT_TRUE(save.value().filters.empty());

  const auto message = read_message_options(json::parse(
      R"({"message":"Remover?","title":"Livro","kind":"warning",
        "buttons":{"OkCancelCustom":["Remover","Cancelar"]}})"));
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message.value().message, "Remover?");
  EXPECT_EQ(message.value().kind, "warning");
  EXPECT_EQ(message.value().labels, (std::vector<std::string>{"Remover", "Cancelar"}));
}

TEST(DialogOptions, TakesTheDefaultsForMissingAndNullOptions) {
  // A missing options key, options of null and a null title all read as the defaults, an empty
  // title and directory false.
  for (const char* arguments : {"{}", R"({"options":null})", R"({"options":{"title":null}})"}) {
    const auto options = read_file_dialog_options("open", json::parse(arguments));
    ASSERT_TRUE(options.ok()) << arguments << ": " << options.error();
    EXPECT_EQ(options.value().title, "");
    EXPECT_FALSE(options.value().directory);
  }
  // Null buttons fall back to the single label Ok, and a missing kind reads as empty text.
  const auto message = read_message_options(json::parse(R"({"message":"m","buttons":null})"));
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message.value().labels, std::vector<std::string>{"Ok"});
  EXPECT_EQ(message.value().kind, "");
}

// command picks the reader, read_message_options for message and read_file_dialog_options for open
// and save; error is the exact refusal text.
struct RefusalCase {
  const char* label;
  const char* command;  // "open", "save" or "message"
  const char* arguments;
  std::string error;
};

class DialogOptionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(DialogOptionRefusal, NamesTheArgumentAndTheReason) {
  const auto arguments = json::parse(GetParam().arguments);
  const std::string command = GetParam().command;
  // Only error() is read, so every row has to be a refusal.
  const auto error = command == "message" ? read_message_options(arguments).error()
                                          : read_file_dialog_options(command, arguments).error();
  EXPECT_EQ(error, GetParam().error);
}

// Each text names the argument, the command and the reason. For open and save the argument named
// is `options` in every row, even when the wrong value is a nested title, flag, filter list or
// extension. For message it is the top-level key at fault. buttons must be a known variant name or
// an OkCancelCustom list of exactly two strings, so one label or a number among them is refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, DialogOptionRefusal,
    ::testing::Values(
        RefusalCase{"options_text", "open", R"({"options":"x"})",
                    "invalid args `options` for command `open`: invalid type: string \"x\", "
                    "expected a map"},
        RefusalCase{"title_number", "save", R"({"options":{"title":5}})",
                    "invalid args `options` for command `save`: invalid type: integer `5`, "
                    "expected a string"},
        RefusalCase{"multiple_text", "open", R"({"options":{"multiple":"yes"}})",
                    "invalid args `options` for command `open`: invalid type: string \"yes\", "
                    "expected a boolean"},
        RefusalCase{"filters_object", "open", R"({"options":{"filters":{}}})",
                    "invalid args `options` for command `open`: invalid type: map, expected a "
                    "sequence"},
        RefusalCase{"extension_number", "open",
                    R"({"options":{"filters":[{"name":"EPUB","extensions":[1]}]}})",
                    "invalid args `options` for command `open`: invalid type: integer `1`, "
                    "expected a string"},
        RefusalCase{"missing_message", "message", R"({"title":"t"})",
                    "invalid args `message` for command `message`: command message missing "
                    "required key message"},
        RefusalCase{"title_array", "message", R"({"message":"m","title":[]})",
                    "invalid args `title` for command `message`: invalid type: sequence, "
                    "expected a string"},
        RefusalCase{"unknown_kind", "message", R"({"message":"m","kind":"question"})",
                    "invalid args `kind` for command `message`: unknown variant `question`"},
        RefusalCase{"unknown_buttons", "message", R"({"message":"m","buttons":"Maybe"})",
                    "invalid args `buttons` for command `message`: unknown variant `Maybe`"},
        RefusalCase{"one_custom_label_of_two", "message",
                    R"({"message":"m","buttons":{"OkCancelCustom":["Sim"]}})",
                    "invalid args `buttons` for command `message`: invalid length 1, expected 2 "
                    "labels"},
        RefusalCase{"label_number", "message",
                    R"({"message":"m","buttons":{"OkCancelCustom":["Sim",2]}})",
                    "invalid args `buttons` for command `message`: invalid type: integer `2`, "
                    "expected a string"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumenpage::platform

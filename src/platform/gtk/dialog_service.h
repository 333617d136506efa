// The file-dialog service: "plugin:dialog|open", "save" and "message" on native GTK dialogs.
// Every picked file joins the file-access scope before the answer goes to the page.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/result.h"
#include "platform/core/service.h"
#include "platform/gtk/dialog_options.h"
#include "platform/services/path_scope.h"

namespace lumenpage::platform {

// A source of answers given in place of a dialog (the test build's scripted answers): the
// answer for one dialog of `kind` ("open", "save", "message"), or nothing to show the dialog.
using DialogAnswerSource = std::function<std::optional<nlohmann::json>(std::string_view kind)>;

// Installed once at start by the test build; empty in the shipped program.
void set_dialog_answer_source(DialogAnswerSource source);

class DialogService : public Service {
 public:
  explicit DialogService(std::shared_ptr<PathScope> scope) : scope_(std::move(scope)) {}

  std::string_view name() const override { return "dialog"; }
  Status initialize(const ApplicationContext&) override { return {}; }
  void handle(std::string_view command, const CommandRequest& request,
              const Responder& respond) override;

 private:
  // One member per command, found by name in `handle`.
  void open(const nlohmann::json& arguments, const Responder& respond);
  void save(const nlohmann::json& arguments, const Responder& respond);
  void message(const nlohmann::json& arguments, const Responder& respond);

  void pick_file(bool save, const nlohmann::json& arguments, const Responder& respond);
  // The test build's answer in place of the dialog, if it has one.
  std::optional<nlohmann::json> scripted_answer(std::string_view kind);
  void open_file_chooser(bool save, const FileDialogOptions& options, const Responder& respond);
  void show_message(const MessageOptions& options, const Responder& respond);

  std::shared_ptr<PathScope> scope_;
};

}  // namespace lumenpage::platform

/*
 * Prepares a host command call from its description. take_host_call fetches the local data folder
 * if asked, reads each described argument as text or bytes in order, and only then checks that
 * each path argument came from its dialog. answer_status and answer_text turn outcomes into bridge
 * responses.
 */
#include "dispatch/command_answers.h"

#include <nlohmann/json.hpp>

#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"

namespace lumenpage::dispatch {

namespace {

constexpr std::string_view kBackupExtension = ".lumenpage-backup";

// A path answered by the dialog; the page adds the backup's extension when the name typed in the
// save dialog lacks it.
bool picked(const platform::PathScope& picks, const std::string& path, platform::PickedIn dialog) {
  if (picks.picked_in(path, dialog)) return true;
  // Example: the save dialog picked "/tmp/b" and the page sends "/tmp/b.lumenpage-backup";
  // stripping the extension matches the pick. Only the save dialog gets this allowance.
  return dialog == platform::PickedIn::save_dialog && path.ends_with(kBackupExtension) &&
         picks.picked_in(path.substr(0, path.size() - kBackupExtension.size()), dialog);
}

}  // namespace

Result<HostCall> take_host_call(const HostCommandDescription& command,
                                const platform::CommandRequest& request,
                                const platform::PathScope& picks) {
  HostCall call;
  if (command.local_data) {
    auto folder = platform::local_data_folder();
    if (!folder) return Error{folder.error()};
    call.local_data = std::move(folder.value());
  }
  const platform::CommandArguments arguments(request, command.name);
  // The first argument that cannot be read ends the call with its error; later arguments are not
  // read.
  for (const auto& argument : command.arguments) {
    if (argument.kind == ArgumentKind::bytes) {
      auto bytes = arguments.bytes(argument.key);
      if (!bytes) return Error{bytes.error()};
      call.arguments.emplace_back(std::move(bytes.value()));
    } else {
      auto text = arguments.text(argument.key);
      if (!text) return Error{text.error()};
      call.arguments.emplace_back(std::move(text.value()));
    }
  }
  // Pick checks run after every argument is read, so a reading error is answered before a pick
  // refusal; a picked argument is read here as text.
  for (std::size_t i = 0; i < command.arguments.size(); ++i) {
    const auto& dialog = command.arguments[i].picked;
    if (dialog && !picked(picks, std::get<std::string>(call.arguments[i]), *dialog)) {
      return Error{*dialog == platform::PickedIn::save_dialog ? kDestinationNotPicked
                                                              : kSourceNotPicked};
    }
  }
  return call;
}

platform::CommandResponse answer_status(const Status& outcome) {
  // An empty Status is success, answered as JSON null.
  return outcome ? platform::error_response(*outcome) : platform::json_response("null");
}

platform::CommandResponse answer_text(const Result<std::string>& text) {
  if (!text) return platform::error_response(text.error());
  return platform::json_response(platform::json_text(nlohmann::json(text.value())));
}

}  // namespace lumenpage::dispatch

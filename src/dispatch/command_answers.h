// What every host command does around its work, as its description says (config/host-commands.json,
// compiled in as dispatch/host_commands.h): it takes the local data folder when it needs it and
// its arguments in order, the first refusal being its answer, then makes sure that each path
// argument was picked in its dialog; and it answers a status or a text as the bridge sends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "dispatch/host_commands.h"
#include "platform/core/command.h"
#include "platform/services/path_scope.h"

namespace lumenpage::dispatch {

// A command's arguments as the dispatch took them, before its work.
struct HostCall {
  std::filesystem::path local_data;  // when the command takes the local data folder
  // In the order of the description.
  std::vector<std::variant<std::string, std::vector<std::uint8_t>>> arguments;

  // The value of the argument at `index` (from text_argument or bytes_argument), moved out.
  std::string take_text(std::size_t index) {
    return std::move(std::get<std::string>(arguments[index]));
  }
  std::vector<std::uint8_t> take_bytes(std::size_t index) {
    return std::move(std::get<std::vector<std::uint8_t>>(arguments[index]));
  }
};

// The refusals of a path that the user did not pick in the dialog of its command.
inline constexpr const char* kDestinationNotPicked = "O destino do backup é inválido.";
inline constexpr const char* kSourceNotPicked = "Selecione um arquivo .lumenpage-backup.";

// Everything `command` takes, or the text of the first refusal.
Result<HostCall> take_host_call(const HostCommandDescription& command,
                                const platform::CommandRequest& request,
                                const platform::PathScope& picks);

// The place among `command`'s arguments of `key`, of the kind asked; a key or kind that the
// description does not give the command does not compile.
consteval std::size_t argument_index(std::string_view command, std::string_view key,
                                     ArgumentKind kind) {
  for (const auto& described : kHostCommands) {
    if (described.name != command) continue;
    for (std::size_t i = 0; i < described.arguments.size(); ++i) {
      const auto& argument = described.arguments[i];
      if (argument.key == key && argument.kind == kind) return i;
    }
  }
  throw "the description gives the command no argument of that key and kind";
}
consteval std::size_t text_argument(std::string_view command, std::string_view key) {
  return argument_index(command, key, ArgumentKind::text);
}
consteval std::size_t bytes_argument(std::string_view command, std::string_view key) {
  return argument_index(command, key, ArgumentKind::bytes);
}

// Whether a table of rows {name, work} names the described commands, each once, in their order.
template <typename Work, std::size_t N>
constexpr bool follows_the_description(const std::pair<std::string_view, Work> (&rows)[N]) {
  if (N != std::size(kHostCommands)) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (rows[i].first != kHostCommands[i].name) return false;
  }
  return true;
}

// null on success, else the failure's text
platform::CommandResponse answer_status(const Status& outcome);
// the text as a JSON string, else the failure's text
platform::CommandResponse answer_text(const Result<std::string>& text);

}  // namespace lumenpage::dispatch

// The records that cross the command bridge between the page and the host.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace lumenpage::platform {

// One request of the page, as the bridge hands it on after its origin and window checks.
struct CommandRequest {
  std::string name;                            // "read_library_file", "plugin:fs|read_file", ...
  std::string body;                            // JSON text, or the raw bytes when raw_body
  bool raw_body = false;                       // true for an application/octet-stream body
  std::map<std::string, std::string> headers;  // header names lower-cased, values as sent
  std::string window_label;                    // label of the requesting window ("main")
};

// The answer: 200 with JSON or raw bytes; any other status carries the error text as a JSON string.
struct CommandResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// The JSON text of `value` with invalid UTF-8 in its strings replaced, so that building an
// answer never throws.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);

CommandResponse json_response(std::string json_text);
CommandResponse bytes_response(std::string bytes);
CommandResponse error_response(std::string_view message);  // body: the message as a JSON string
// "Command <name> not found", for a name that no table holds.
CommandResponse not_found_response(std::string_view name);

// Takes exactly one answer; call it on the main thread.
using Responder = std::function<void(CommandResponse)>;

// Passes on the first answer and drops every later one, so that a command that answered and then
// failed keeps its answer.
Responder answer_once(Responder respond);

// The host dispatch and the services find a command's code in a table of names and handlers,
// each table written as `std::pair<std::string_view, Handler> kCommands[]`. The handler named
// `name`, or nullptr.
template <typename Handler, std::size_t N>
const Handler* find_command(const std::pair<std::string_view, Handler> (&table)[N],
                            std::string_view name) {
  for (const auto& entry : table) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

// The application's own command handler (the host dispatch). Answers true when it took the
// request (and has called the responder), false to leave it to the services.
using CommandHandler = std::function<bool(const CommandRequest&, const Responder&)>;

}  // namespace lumenpage::platform

// The records that cross the command bridge between the page and the host.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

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

// Takes exactly one answer; call it on the main thread.
using Responder = std::function<void(CommandResponse)>;

// The application's own command handler (the host dispatch). Answers true when it took the
// request (and has called the responder), false to leave it to the services.
using CommandHandler = std::function<bool(const CommandRequest&, const Responder&)>;

}  // namespace lumenpage::platform

/*
 * Builds the answers that commands send back over the bridge. JSON or raw bytes go out with status
 * 200, errors go out as a JSON string with status 400, and a wrapper lets a responder answer only
 * once.
 */
#include "platform/core/command.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace lumenpage::platform {

// Compact output (indent -1) that keeps non-ASCII text as UTF-8. The replace handler puts U+FFFD
// where bytes are bad instead of throwing.
std::string json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

CommandResponse json_response(std::string json_text) {
  return CommandResponse{200, "application/json", std::move(json_text)};
}

CommandResponse bytes_response(std::string bytes) {
  return CommandResponse{200, "application/octet-stream", std::move(bytes)};
}

CommandResponse error_response(std::string_view message) {
  // Replace invalid UTF-8 rather than fail: an error text must always reach the page.
  return CommandResponse{400, "application/json", json_text(nlohmann::json(std::string(message)))};
}

CommandResponse not_found_response(std::string_view name) {
  return error_response("Command " + std::string(name) + " not found");
}

Responder answer_once(Responder respond) {
  // The flag is shared, so every copy of the returned function sees the same one: the first call
  // sets it and each later call returns at once.
  auto answered = std::make_shared<bool>(false);
  return [respond = std::move(respond), answered](CommandResponse response) {
    if (*answered) return;
    *answered = true;
    respond(std::move(response));
  };
}

}  // namespace lumenpage::platform

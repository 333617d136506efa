#include "dispatch/command_answers.h"

#include <nlohmann/json.hpp>

namespace lumenpage::dispatch {

platform::CommandResponse answer_status(const Status& outcome) {
  return outcome ? platform::error_response(*outcome) : platform::json_response("null");
}

platform::CommandResponse answer_text(const Result<std::string>& text) {
  if (!text) return platform::error_response(text.error());
  return platform::json_response(platform::json_text(nlohmann::json(text.value())));
}

}  // namespace lumenpage::dispatch

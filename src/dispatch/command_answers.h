// What every host command does around its work: it reads its text arguments in order, the first
// refusal being its answer, and answers a status or a text as the bridge sends them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "platform/core/command.h"
#include "platform/services/command_arguments.h"

namespace lumenpage::dispatch {

// null on success, else the failure's text
platform::CommandResponse answer_status(const Status& outcome);
// the text as a JSON string, else the failure's text
platform::CommandResponse answer_text(const Result<std::string>& text);

template <std::size_t N>
Result<std::array<std::string, N>> text_arguments(const platform::CommandArguments& arguments,
                                                  const std::string_view (&keys)[N]) {
  std::array<std::string, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    auto value = arguments.text(keys[i]);
    if (!value) return Error{value.error()};
    values[i] = std::move(value.value());
  }
  return values;
}

}  // namespace lumenpage::dispatch

// Argument takers of the host commands. The body's top level is scanned once without building
// a JSON tree, so that a cover of ten million numbers is read straight into bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json_cursor.h"
#include "platform/core/command.h"

namespace lumenpage::app {

class CommandArguments {
 public:
  explicit CommandArguments(const platform::CommandRequest& request);

  // The local data folder, resolved for commands that take the application handle ("app").
  Result<std::filesystem::path> app(std::string_view command) const;
  // A JSON string.
  Result<std::string> text(std::string_view command, std::string_view key) const;
  // A JSON array of integers from 0 to 255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view command, std::string_view key) const;

 private:
  // The raw text of `key`'s value, or the argument error.
  Result<std::string_view> value(std::string_view command, std::string_view key) const;

  bool raw_body_ = false;
  json::JsonCheck check_ = json::JsonCheck::well_formed;
  std::vector<std::pair<std::string, std::string_view>> fields_;  // views into the body
};

// "[1,2,3]": the digits are written directly, without a JSON tree.
std::string encode_byte_array(std::span<const std::uint8_t> bytes);

}  // namespace lumenpage::app

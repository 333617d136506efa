// Any request body as a command's arguments, read as the bridge reads them (the host commands'
// strict reader and the services' bounded parse): no fault, a too-deep body is refused everywhere
// (with the depth reason by the services), and the texts and byte arrays taken are exactly the
// values written.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "dispatch/host_commands.h"
#include "json/json_cursor.h"
#include "platform/services/command_arguments.h"

namespace {

using lumenpage::dispatch::ArgumentKind;
using lumenpage::dispatch::HostCommandDescription;
using lumenpage::json::JsonCheck;

// The described command that takes a text and a byte array (a book's cover), with those keys.
struct Taken {
  std::string_view command, text, bytes;
};
const Taken kTaken = [] {
  const auto& commands = lumenpage::dispatch::kHostCommands;
  const auto key_of = [](const HostCommandDescription& command, ArgumentKind kind) {
    const auto found = std::find_if(command.arguments.begin(), command.arguments.end(),
                                    [&](const auto& argument) { return argument.kind == kind; });
    return found == command.arguments.end() ? std::string_view() : found->key;
  };
  for (const auto& command : commands) {
    const auto text = key_of(command, ArgumentKind::text);
    const auto bytes = key_of(command, ArgumentKind::bytes);
    if (!text.empty() && !bytes.empty()) return Taken{command.name, text, bytes};
  }
  std::abort();
}();

bool mentions_depth(const std::string& error) {
  return error.find(lumenpage::json::too_deep_reason()) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumenpage::platform::CommandRequest request;
  request.name = std::string(kTaken.command);
  request.body.assign(reinterpret_cast<const char*>(data), size);
  const JsonCheck check = lumenpage::json::check_json(request.body);

  // The services' parse: exactly the bodies that the strict reader admits and that are objects.
  auto parsed = lumenpage::platform::CommandArguments(request, "read_file").object("path");
  if (check == JsonCheck::too_deep && (parsed.ok() || !mentions_depth(parsed.error())))
    std::abort();
  if (check == JsonCheck::malformed && parsed.ok()) std::abort();
  if (check == JsonCheck::well_formed) {
    // Skipped values may hold lone surrogates, as the framework's reader allows; the JSON
    // library then refuses the body as not valid, never otherwise.
    auto bounded = lumenpage::platform::parse_bounded(request.body);
    if (!bounded.ok() && bounded.error() != "the arguments are not valid JSON") std::abort();
    if (bounded.ok() && parsed.ok() != bounded.value().is_object()) std::abort();
  }
  if (parsed.ok()) (void)lumenpage::platform::take_string(parsed.value(), "read_file", "path");

  // The host commands' reader, key by key.
  const lumenpage::platform::CommandArguments arguments(request, kTaken.command);
  auto text = arguments.text(kTaken.text);
  auto bytes = arguments.bytes(kTaken.bytes);
  // A body that is not an object is malformed to this reader, however deep it goes.
  if (check == JsonCheck::too_deep && (text.ok() || bytes.ok())) std::abort();
  if (!text.ok() && mentions_depth(text.error()) && check != JsonCheck::too_deep) std::abort();
  if (bytes.ok()) {
    // What was taken is what the JSON library reads under the same key (the last one wins).
    const auto whole = nlohmann::json::parse(request.body, nullptr, false);
    if (whole.is_discarded()) return 0;  // a lone surrogate in another value
    const std::string key(kTaken.bytes);
    if (!whole.contains(key)) std::abort();
    const auto& values = whole[key];
    if (!values.is_array() || values.size() != bytes.value().size()) std::abort();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!values[i].is_number_unsigned() || values[i].get<std::uint64_t>() != bytes.value()[i])
        std::abort();
    }
    if (lumenpage::platform::encode_byte_array(bytes.value()) != values.dump()) std::abort();
  }
  if (text.ok()) {
    const auto whole = nlohmann::json::parse(request.body, nullptr, false);
    if (whole.is_discarded()) return 0;  // a lone surrogate in another value
    const std::string key(kTaken.text);
    if (!whole.contains(key)) std::abort();
    if (whole[key].get<std::string>() != text.value()) std::abort();
  }
  return 0;
}

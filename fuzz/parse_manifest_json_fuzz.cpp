// Any text as a manifest: no fault, one fixed text per refusal, and trailing white space alone
// never changes the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "backup/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = lumenpage::backup::parse_manifest_json(text);
  auto entries = lumenpage::backup::expected_entries_from_manifest(text);
  if (!parsed.ok() && (entries.ok() || entries.error() != "O manifesto do backup não é válido.")) {
    std::abort();
  }
  if (entries.ok() && entries.value().size() > 20'000) std::abort();

  const std::string padded = std::string(text) + " \r\n\t";
  if (lumenpage::backup::parse_manifest_json(padded).ok() != parsed.ok()) std::abort();
  if (parsed.ok() && lumenpage::backup::parse_manifest_json(std::string(text) + "0").ok()) {
    std::abort();
  }
  return 0;
}

// Test build only: scripted dialog answers from the JSON-lines file that a test names in
// LUMENPAGE_TEST_DIALOG_ANSWERS, one answer per dialog in order. Without it, real dialogs.
#ifndef LUMENPAGE_AUTOMATION
#error "dialog_script.cpp belongs to the test build only"
#endif

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/gtk/dialog_service.h"

namespace lumenpage::platform {
namespace {

// Reads the file again each time, so a test may add answers while the program runs.
std::optional<nlohmann::json> next_answer(const std::string& file, std::size_t& used) {
  std::ifstream in(file);
  std::string line;
  std::size_t index = 0;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (index++ < used) continue;
    auto answer = nlohmann::json::parse(line, nullptr, false);
    if (answer.is_discarded()) return std::nullopt;
    ++used;
    return answer;
  }
  return std::nullopt;
}

[[maybe_unused]] const bool kInstalled = [] {
  const char* file = std::getenv("LUMENPAGE_TEST_DIALOG_ANSWERS");
  if (file == nullptr || *file == '\0') return false;
  set_dialog_answer_source([file = std::string(file), used = std::size_t{0},
                            lock = std::make_shared<std::mutex>()](std::string_view) mutable {
    std::lock_guard guard(*lock);
    return next_answer(file, used);
  });
  return true;
}();

}  // namespace
}  // namespace lumenpage::platform

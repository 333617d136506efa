/*
 * Routes a command request by name to one of five handlers and returns false for names it does not
 * handle, so the caller can send them elsewhere. The two library handlers read their arguments in
 * order, stop at the first that fails and answer its error, then call into the library code and
 * answer through the responder with either JSON or an error response. The three backup handlers
 * come from dispatch_backup.h.
 */
#include "app/dispatch.h"

#include <nlohmann/json.hpp>

#include "app/dispatch_arguments.h"
#include "app/dispatch_backup.h"
#include "library/library_files.h"

namespace lumenpage::app {

namespace {

using platform::CommandRequest;
using platform::Responder;

void answer_text(const Responder& respond, const std::string& text) {
  // The text is sent as a compact JSON string; with error_handler_t::replace, invalid UTF-8
  // becomes U+FFFD instead of throwing.
  respond(platform::json_response(
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void answer_error(const Responder& respond, const std::string& text) {
  respond(platform::error_response(text));
}

void read_library_file(const CommandRequest& request, const Responder& respond) {
  constexpr std::string_view kName = "read_library_file";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return answer_error(respond, folder.error());
  auto file_name = arguments.text(kName, "fileName");
  if (!file_name) return answer_error(respond, file_name.error());

  auto bytes = library::read_library_file(folder.value(), file_name.value());
  if (!bytes) return answer_error(respond, bytes.error());
  // The file's bytes are answered as the JSON number array that encode_byte_array builds.
  respond(platform::json_response(encode_byte_array(bytes.value())));
}

void write_library_cover(const CommandRequest& request, const Responder& respond) {
  constexpr std::string_view kName = "write_library_cover";
  const CommandArguments arguments(request);
  auto folder = arguments.app(kName);
  if (!folder) return answer_error(respond, folder.error());
  auto book_id = arguments.text(kName, "bookId");
  if (!book_id) return answer_error(respond, book_id.error());
  auto extension = arguments.text(kName, "extension");
  if (!extension) return answer_error(respond, extension.error());
  auto bytes = arguments.bytes(kName, "bytes");
  if (!bytes) return answer_error(respond, bytes.error());

  auto stored = library::write_library_cover(folder.value(), book_id.value(), extension.value(),
                                             bytes.value());
  if (!stored) return answer_error(respond, stored.error());
  answer_text(respond, stored.value());
}

using Command = void (*)(const CommandRequest&, const Responder&);

// The candidates of one name length.
Command find_command(std::string_view name) {
  // Switching on the length first means each name is compared with at most two candidates; length
  // 19 is shared by write_library_cover and create_local_backup.
  switch (name.size()) {
    case 17:
      if (name == "read_library_file") return read_library_file;
      break;
    case 19:
      if (name == "write_library_cover") return write_library_cover;
      if (name == "create_local_backup") return create_local_backup_command;
      break;
    case 20:
      if (name == "inspect_local_backup") return inspect_local_backup_command;
      break;
    case 26:
      if (name == "restore_local_backup_files") return restore_local_backup_files_command;
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

bool dispatch_command(const CommandRequest& request, const Responder& respond) {
  // 17 and 26 are the lengths of the shortest and longest known names, so any other length is
  // refused before any comparison.
  if (request.name.size() < 17 || request.name.size() > 26) return false;
  const Command command = find_command(request.name);
  if (command == nullptr) return false;
  command(request, respond);
  return true;
}

}  // namespace lumenpage::app

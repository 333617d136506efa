#include "dispatch/dispatch.h"

#include <string_view>
#include <utility>

#include "dispatch/command_answers.h"
#include "dispatch/command_worker.h"
#include "dispatch/dispatch_backup.h"
#include "library/library_files.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"

namespace lumenpage::dispatch {

namespace {

using platform::CommandRequest;
using platform::Responder;

void read_library_file(const CommandRequest& request, const Responder& respond,
                       const platform::PathScope&) {
  const platform::CommandArguments arguments(request, "read_library_file");
  auto folder = platform::local_data_folder();
  if (!folder) return respond(platform::error_response(folder.error()));
  auto texts = text_arguments(arguments, {"fileName"});
  if (!texts) return respond(platform::error_response(texts.error()));
  auto& [file_name] = texts.value();

  const bool book = library::names_a_book(file_name);
  auto read = [folder = folder.value(), file_name = std::move(file_name)] {
    auto bytes = library::read_library_file(folder, file_name);
    if (!bytes) return platform::error_response(bytes.error());
    return platform::json_response(platform::encode_byte_array(bytes.value()));
  };
  // A book of 150 MB is 430 MB of answer text, which held the window for two seconds; a cover
  // stays here, so that the grid's covers never wait behind a backup on the worker.
  if (book) return run_on_command_worker(read, respond);
  respond(read());
}

void write_library_cover(const CommandRequest& request, const Responder& respond,
                         const platform::PathScope&) {
  const platform::CommandArguments arguments(request, "write_library_cover");
  auto folder = platform::local_data_folder();
  if (!folder) return respond(platform::error_response(folder.error()));
  auto texts = text_arguments(arguments, {"bookId", "extension"});
  if (!texts) return respond(platform::error_response(texts.error()));
  const auto& [book_id, extension] = texts.value();
  auto bytes = arguments.bytes("bytes");
  if (!bytes) return respond(platform::error_response(bytes.error()));

  respond(
      answer_text(library::write_library_cover(folder.value(), book_id, extension, bytes.value())));
}

using Command = void (*)(const CommandRequest&, const Responder&, const platform::PathScope&);

constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"read_library_file", read_library_file},
    {"write_library_cover", write_library_cover},
    {"create_local_backup", create_local_backup_command},
    {"inspect_local_backup", inspect_local_backup_command},
    {"restore_local_backup_files", restore_local_backup_files_command},
    {"complete_local_backup_restore", complete_local_backup_restore_command},
};

}  // namespace

bool dispatch_command(const CommandRequest& request, const Responder& respond,
                      const platform::PathScope& picks) {
  const Command* command = platform::find_command(kCommands, request.name);
  if (command == nullptr) return false;
  (*command)(request, respond, picks);
  return true;
}

}  // namespace lumenpage::dispatch

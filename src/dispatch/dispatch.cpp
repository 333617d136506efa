#include "dispatch/dispatch.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "dispatch/command_answers.h"
#include "dispatch/command_worker.h"
#include "dispatch/dispatch_backup.h"
#include "dispatch/host_commands.h"
#include "library/library_files.h"
#include "platform/services/command_arguments.h"

namespace lumenpage::dispatch {

namespace {

using platform::Responder;

void read_library_file(HostCall call, const Responder& respond) {
  std::string file_name = call.take_text(text_argument("read_library_file", "fileName"));
  const bool book = library::names_a_book(file_name);
  auto read = [folder = std::move(call.local_data), file_name = std::move(file_name)] {
    auto bytes = library::read_library_file(folder, file_name);
    if (!bytes) return platform::error_response(bytes.error());
    return platform::json_response(platform::encode_byte_array(bytes.value()));
  };
  // A book of 150 MB is 430 MB of answer text, which held the window for two seconds; a cover
  // stays here, so that the grid's covers never wait behind a backup on the worker.
  if (book) return run_on_command_worker(read, respond);
  respond(read());
}

void write_library_cover(HostCall call, const Responder& respond) {
  const std::string book_id = call.take_text(text_argument("write_library_cover", "bookId"));
  const std::string extension = call.take_text(text_argument("write_library_cover", "extension"));
  const auto bytes = call.take_bytes(bytes_argument("write_library_cover", "bytes"));
  respond(answer_text(library::write_library_cover(call.local_data, book_id, extension, bytes)));
}

using Command = void (*)(HostCall call, const Responder& respond);

// The work of each described command, in the order of the description.
constexpr std::pair<std::string_view, Command> kCommands[] = {
    {"read_library_file", read_library_file},
    {"write_library_cover", write_library_cover},
    {"create_local_backup", create_local_backup_command},
    {"inspect_local_backup", inspect_local_backup_command},
    {"restore_local_backup_files", restore_local_backup_files_command},
    {"complete_local_backup_restore", complete_local_backup_restore_command},
};

static_assert(follows_the_description(kCommands),
              "kCommands must name the commands of config/host-commands.json, in its order");

}  // namespace

bool dispatch_command(const platform::CommandRequest& request, const Responder& respond,
                      const platform::PathScope& picks) {
  const Command* command = platform::find_command(kCommands, request.name);
  if (command == nullptr) return false;
  // Every row has its description (checked above).
  const auto described = std::find_if(std::begin(kHostCommands), std::end(kHostCommands),
                                      [&](const auto& row) { return row.name == request.name; });
  auto call = take_host_call(*described, request, picks);
  if (!call) {
    respond(platform::error_response(call.error()));
    return true;
  }
  (*command)(std::move(call.value()), respond);
  return true;
}

}  // namespace lumenpage::dispatch

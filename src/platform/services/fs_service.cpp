/*
 * Answers the file-access commands. handle finds each command in one of two tables. Path commands
 * have their JSON body read and their path checked through path_call and FsRequestPath, while
 * write_file and write read their requests themselves. Every file is reached through the folder
 * that open_parent opens, using the entry's bare name. open keeps its descriptors in open_files_
 * under increasing resource ids; write uses them, and shutdown, which the destructor also runs,
 * closes them. Until configure has run, a path with baseDir fails with "unknown path".
 */
#include "platform/services/fs_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/text_encoding.h"
#include "json/json_cursor.h"
#include "library/entry_metadata.h"
#include "library/file_writes.h"
#include "library/folder_walk.h"
#include "platform/core/context.h"
#include "platform/services/command_arguments.h"
#include "platform/services/data_paths.h"
#include "platform/services/fs_request_path.h"

namespace lumenpage::platform {

namespace {

using library::os_error_text;
using library::write_all;
using nlohmann::json;

// Each '%' must be followed by two hex digits: "a%2Fb" gives 2*16+15 = 47, a '/', and so "a/b". A
// '%' too near the end reads a digit as -1 and is refused. Every other byte, '+' included, is
// copied unchanged.
Result<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) return Error{"malformed percent-encoding"};
    decoded.push_back(static_cast<char>(high * 16 + low));
    // This skips the two digits; the loop's ++i then passes the last one.
    i += 2;
  }
  return decoded;
}

// Reads the whole file behind `fd`.
Result<std::string> read_all(int fd) {
  // The size from fstat only reserves space. The loop reads until end of file, so a file that
  // reports size zero or grows while being read is still read in full.
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      // An interrupted read is retried; any other failure ends with the system's text.
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

FsService::~FsService() { shutdown(); }

// If the data folder cannot be named, initialisation fails and the scope is left unconfigured.
Status FsService::initialize(const ApplicationContext& context) {
  auto folder = local_data_folder();
  if (!folder) return folder.error();
  configure(context.permissions.fs_scope, folder.value());
  return std::nullopt;
}

void FsService::configure(const FileScope& scope, const std::filesystem::path& local_data_folder) {
  local_data_folder_ = local_data_folder;
  // The shared scope gets the same folder, so its $APPLOCALDATA patterns are expanded from it.
  scope_->configure(scope, local_data_folder);
}

// The checked path and the options of a command that names a path.
struct FsService::PathCall {
  FsRequestPath target;
  json options;

  // Only a JSON true counts; a missing key, false or a value of another kind all read as false.
  bool flag(const char* key) const {
    return options.is_object() && options.contains(key) && options[key].is_boolean() &&
           options[key].get<bool>();
  }
};

Result<FsService::PathCall> FsService::path_call(std::string_view command,
                                                 const CommandRequest& request, bool follow_last) {
  // object's errors name the key "path"; take_string then refuses a path that is missing or is not
  // a string.
  auto arguments = CommandArguments(request, command).object("path");
  if (!arguments) return Error{arguments.error()};
  const json& args = arguments.value();
  auto path = take_string(args, command, "path");
  if (!path) return Error{path.error()};
  // Absent options become an empty object; a null or other kind passes on, and make only looks
  // inside an object.
  json options = args.contains("options") ? args["options"] : json::object();
  auto target =
      FsRequestPath::make(*scope_, local_data_folder_, path.value(), options, follow_last);
  if (!target) return Error{target.error()};
  return PathCall{std::move(target.value()), std::move(options)};
}

void FsService::handle(std::string_view command, const CommandRequest& request,
                       const Responder& respond) {
  struct PathCommand {
    CommandResponse (FsService::*run)(const PathCall&);
    bool follow_last;  // whether a link at the path's end is followed
  };
  // Reading and opening follow a link at the end; mkdir and remove act on the name itself.
  static constexpr std::pair<std::string_view, PathCommand> kPathCommands[] = {
      {"read_file", {&FsService::read_file, true}},
      {"mkdir", {&FsService::mkdir, false}},
      {"remove", {&FsService::remove, false}},
      {"open", {&FsService::open, true}},
  };
  using RequestCommand = CommandResponse (FsService::*)(const CommandRequest&);
  static constexpr std::pair<std::string_view, RequestCommand> kRequestCommands[] = {
      {"write_file", &FsService::write_file},
      {"write", &FsService::write},
  };
  // When the body or the path is refused, the command never runs and the error is answered as it
  // is.
  if (const PathCommand* path_command = find_command(kPathCommands, command)) {
    auto call = path_call(command, request, path_command->follow_last);
    return respond(call ? (this->*path_command->run)(call.value()) : error_response(call.error()));
  }
  if (const RequestCommand* request_command = find_command(kRequestCommands, command)) {
    return respond((this->**request_command)(request));
  }
  // An unknown command is answered with its full plugin name.
  respond(not_found_response("plugin:fs|" + std::string(command)));
}

CommandResponse FsService::write_file(const CommandRequest& request) {
  const std::string command = "write_file";
  // Raw body; the path and the options come percent-encoded in headers.
  const auto path_header = request.headers.find("lumenpage-path");
  // A missing path header is reported in the framework's missing-key wording, like a missing JSON
  // key.
  if (path_header == request.headers.end()) {
    return error_response(argument_error(command, "path", missing_key_reason(command, "path")));
  }
  auto path = percent_decode(path_header->second);
  if (!path) return error_response(argument_error(command, "path", path.error()));
  json options = json::object();
  if (const auto header = request.headers.find("lumenpage-options");
      header != request.headers.end() && !header->second.empty()) {
    auto text = percent_decode(header->second);
    if (!text) return error_response(argument_error(command, "options", text.error()));
    auto parsed = parse_bounded(text.value());
    // Options nested too deep keep the depth reason. Any other parse failure shares one text with
    // a value that is neither an object nor null.
    if (!parsed && parsed.error() == lumenpage::json::too_deep_reason()) {
      return error_response(argument_error(command, "options", parsed.error()));
    }
    if (parsed) options = std::move(parsed.value());
    // Null is let through, and make then treats it like no options at all.
    if (!parsed || !(options.is_object() || options.is_null())) {
      return error_response(
          argument_error(command, "options", "the options are not a JSON object"));
    }
  }
  // This check comes after the headers, so a bad path or bad options are reported before a missing
  // body.
  if (!request.raw_body) {
    return error_response(
        argument_error(command, "data", "expected the file's bytes as the request body"));
  }
  auto target = FsRequestPath::make(*scope_, local_data_folder_, path.value(), options, true);
  if (!target) return error_response(target.error());
  const FsRequestPath& file = target.value();
  // Without create, the parent folders must already exist; none are made for a write.
  auto folder = file.open_parent();
  if (!folder) return error_response(file.failure("write file", folder.error()));
  // Never written through: a link at the name is refused, even one that points inside.
  if (auto entry = library::read_metadata_at(folder.value(), file.name());
      entry && entry.value().is_link) {
    return error_response(file.forbidden());
  }
  // The write goes through the opened folder and the bare name, not through the full path again.
  if (auto failure = library::replace_file_at(folder.value(), file.name(), request.body)) {
    return error_response(file.failure("write file", *failure));
  }
  // Success is answered with JSON null.
  return json_response("null");
}

CommandResponse FsService::write(const CommandRequest& request) {
  const std::string command = "write";
  auto arguments = CommandArguments(request, command).object("rid");
  if (!arguments) return error_response(arguments.error());
  const json& args = arguments.value();
  const auto rid = args.find("rid");
  const auto data = args.find("data");
  // A rid that is absent and one that is not an integer (for example the string "5") both get the
  // missing-key text.
  if (rid == args.end() || !rid->is_number_integer()) {
    return error_response(argument_error(command, "rid", missing_key_reason(command, "rid")));
  }
  // Only ids that open gave out, and that shutdown has not yet cleared, are found.
  const auto file = open_files_.find(rid->get<std::int64_t>());
  if (file == open_files_.end())
    return error_response("resource id " + rid->dump() + " is invalid");
  // data is checked after rid, so an unknown rid is reported first.
  if (data == args.end() || !data->is_array()) {
    return error_response(argument_error(command, "data", missing_key_reason(command, "data")));
  }
  std::string bytes;
  for (const auto& value : *data) {
    // Each element must be an unsigned integer up to 255. Values such as 256, -1 or 1.5 are
    // refused in the reader's type wording, with "u8".
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      return error_response(argument_error(command, "data", type_error_reason(value, "u8")));
    }
    bytes.push_back(static_cast<char>(value.get<std::uint64_t>()));
  }
  if (auto failure = write_all(file->second, bytes)) return error_response(*failure);
  // The answer is the count of bytes written: [1,2,3] answers 3.
  return json_response(std::to_string(bytes.size()));
}

CommandResponse FsService::read_file(const PathCall& call) {
  const FsRequestPath& target = call.target;
  auto folder = target.open_parent();
  if (!folder) return error_response(target.failure("open file", folder.error()));
  // The entry is opened by name inside its folder; the forbidden text is passed along as the
  // answer for a link on the way.
  auto file = library::open_entry_at(folder.value(), target.name(), O_RDONLY, target.forbidden());
  if (!file) return error_response(target.failure("open file", file.error()));
  auto bytes = read_all(file.value().fd());
  if (!bytes) return error_response(target.failure("read file", bytes.error()));
  // The file's bytes are answered as they are, not as a JSON array.
  return bytes_response(std::move(bytes.value()));
}

CommandResponse FsService::mkdir(const PathCall& call) {
  const FsRequestPath& target = call.target;
  // recursive makes every missing folder below the data folder. For a picked path, open_parent
  // ignores create, so only the last folder can be made.
  if (call.flag("recursive")) {
    auto made = target.make_folder();
    if (!made) return error_response(target.failure("create directory", made.error()));
    return json_response("null");
  }
  auto folder = target.open_parent();
  if (!folder) return error_response(target.failure("create directory", folder.error()));
  // The mode 0777 is reduced by the process umask; a name that already exists fails with the
  // system's text.
  if (::mkdirat(folder.value().fd(), target.name().c_str(), 0777) != 0) {
    return error_response(target.failure("create directory", os_error_text(errno)));
  }
  // The new folder's name to the disk, like every name the host makes.
  if (auto failure = library::sync_file(folder.value())) {
    return error_response(target.failure("create directory", *failure));
  }
  return json_response("null");
}

CommandResponse FsService::remove(const PathCall& call) {
  const FsRequestPath& target = call.target;
  auto folder = target.open_parent();
  if (!folder) return error_response(target.failure("remove", folder.error()));
  if (auto failure =
          library::remove_entry_at(folder.value(), target.name(), call.flag("recursive"))) {
    return error_response(target.failure("remove", *failure));
  }
  return json_response("null");
}

CommandResponse FsService::open(const PathCall& call) {
  const FsRequestPath& target = call.target;
  // Nothing in this host closes a handle, so their number is bounded here; the page itself
  // writes whole files and never opens one.
  if (open_files_.size() >= kMaxOpenFiles) {
    // The refusal uses the system's text for EMFILE, wrapped like any other open failure.
    return error_response(target.failure("open file", os_error_text(EMFILE)));
  }
  int flags = 0;
  // Any writing option makes the handle writable, and read alongside one gives O_RDWR. With none,
  // the file opens read-only whatever read says: {"append":true} gives O_WRONLY|O_APPEND.
  const bool write = call.flag("write") || call.flag("append") || call.flag("create") ||
                     call.flag("createNew") || call.flag("truncate");
  flags |= write ? (call.flag("read") ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (call.flag("append")) flags |= O_APPEND;
  if (call.flag("truncate")) flags |= O_TRUNC;
  if (call.flag("create")) flags |= O_CREAT;
  // createNew adds O_EXCL, so an existing file fails even when create is also set.
  if (call.flag("createNew")) flags |= O_CREAT | O_EXCL;
  auto folder = target.open_parent();
  if (!folder) return error_response(target.failure("open file", folder.error()));
  auto file = library::open_entry_at(folder.value(), target.name(), flags, target.forbidden());
  if (!file) return error_response(target.failure("open file", file.error()));
  // Ids start at 1 and are never reused, even after shutdown empties the map.
  const auto rid = next_resource_id_++;
  // The descriptor is taken out of the File wrapper, so the map holds it until shutdown closes it.
  open_files_[rid] = file.value().release();
  return json_response(std::to_string(rid));
}

void FsService::shutdown() {
  // The map is cleared after closing, so the destructor's second call closes nothing twice.
  for (auto& [rid, fd] : open_files_) ::close(fd);
  open_files_.clear();
}

}  // namespace lumenpage::platform

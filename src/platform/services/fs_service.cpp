#include "platform/services/fs_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "library/entry_metadata.h"
#include "library/file_writes.h"
#include "platform/context.h"
#include "platform/services/data_paths.h"
#include "platform/services/service_arguments.h"

namespace lumenpage::platform {

namespace {

using library::Error;
using library::os_error_text;
using library::Result;
using library::Status;
using library::write_all;
using nlohmann::json;

library::Result<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = i + 1 < text.size() ? digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return Error{"malformed percent-encoding"};
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

// Reads the whole file behind `fd`.
Result<std::string> read_all(int fd) {
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return bytes;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

// The page's file, written whole and forced to the disk together with its folder's entry.
Status replace_file(const std::filesystem::path& target, std::string_view bytes) {
  const int fd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  return library::replace_file_at(library::File(fd), target.filename().string(), bytes);
}

std::string operation_error(std::string_view what, const std::filesystem::path& path,
                            std::string_view reason) {
  return "failed to " + std::string(what) + " at path: " + path.string() +
         " with error: " + std::string(reason);
}

}  // namespace

// Turns the page's path and options into a checked, resolved path.
class FsRequestPath {
 public:
  static Result<FsRequestPath> make(const PathScope& scope, const std::filesystem::path& base,
                                    const std::string& path, const json& options,
                                    bool follow_last) {
    std::filesystem::path full;
    const auto forbidden = [&](const std::filesystem::path& shown) {
      return Error{"forbidden path: " + shown.string()};
    };
    const json* base_dir = nullptr;
    if (options.is_object()) {
      if (auto found = options.find("baseDir"); found != options.end() && !found->is_null()) {
        base_dir = &*found;
      }
    }
    if (base_dir != nullptr) {
      if (!base_dir->is_string() || base_dir->get<std::string>() != "AppLocalData") {
        return Error{"unsupported base directory: " + base_dir->dump()};
      }
      if (base.empty()) return Error{"unknown path"};
      full = base / path;
    } else {
      full = path;
    }
    // Refuse rather than guess: no parent steps, no other separator, nothing relative.
    const bool odd = path.empty() || path.find('\0') != std::string::npos ||
                     path.find('\\') != std::string::npos || !full.is_absolute() ||
                     (base_dir != nullptr && std::filesystem::path(path).is_absolute());
    bool parent_step = false;
    for (const auto& part : std::filesystem::path(path)) parent_step |= part == "..";
    if (odd || parent_step) return forbidden(full);
    full = full.lexically_normal();
    if (!full.has_filename() && full != full.root_path()) full = full.parent_path();

    auto resolved = resolve_path(full, follow_last);
    if (!resolved || !scope.is_allowed(resolved.value())) return forbidden(full);
    return FsRequestPath(std::move(full), std::move(resolved.value()));
  }

  const std::filesystem::path& shown() const { return shown_; }
  const std::filesystem::path& resolved() const { return resolved_; }

 private:
  FsRequestPath(std::filesystem::path shown, std::filesystem::path resolved)
      : shown_(std::move(shown)), resolved_(std::move(resolved)) {}
  std::filesystem::path shown_;
  std::filesystem::path resolved_;
};

FsService::~FsService() { shutdown(); }

std::optional<std::string> FsService::initialize(const ApplicationContext& context) {
  auto folder = local_data_folder();
  if (!folder) return folder.error();
  configure(context.permissions.fs_scope, folder.value());
  return std::nullopt;
}

void FsService::configure(const FileScope& scope, const std::filesystem::path& local_data_folder) {
  local_data_folder_ = local_data_folder;
  scope_->configure(scope, local_data_folder);
}

// The checked path and the options of a command that names a path.
struct FsService::PathCall {
  FsRequestPath target;
  json options;

  bool flag(const char* key) const {
    return options.is_object() && options.contains(key) && options[key].is_boolean() &&
           options[key].get<bool>();
  }
};

Result<FsService::PathCall> FsService::path_call(const std::string& command,
                                                 const CommandRequest& request, bool follow_last) {
  auto arguments = parse_arguments(request, command, "path");
  if (!arguments) return Error{arguments.error()};
  const json& args = arguments.value();
  auto path = take_string(args, command, "path");
  if (!path) return Error{path.error()};
  json options = args.contains("options") ? args["options"] : json::object();
  auto target =
      FsRequestPath::make(*scope_, local_data_folder_, path.value(), options, follow_last);
  if (!target) return Error{target.error()};
  return PathCall{std::move(target.value()), std::move(options)};
}

void FsService::handle(std::string_view command, const CommandRequest& request,
                       const Responder& respond) {
  using Handler = void (FsService::*)(const CommandRequest&, const Responder&);
  static constexpr std::pair<std::string_view, Handler> kCommands[] = {
      {"read_file", &FsService::read_file}, {"write_file", &FsService::write_file},
      {"mkdir", &FsService::mkdir},         {"remove", &FsService::remove},
      {"open", &FsService::open},           {"write", &FsService::write},
  };
  for (const auto& [name, handler] : kCommands) {
    if (name == command) return (this->*handler)(request, respond);
  }
  respond(error_response("Command plugin:fs|" + std::string(command) + " not found"));
}

void FsService::write_file(const CommandRequest& request, const Responder& respond) {
  const std::string command = "write_file";
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  // Raw body; the path and the options come percent-encoded in headers.
  const auto path_header = request.headers.find("lumenpage-path");
  if (path_header == request.headers.end()) {
    return fail(argument_error(command, "path", missing_key_reason(command, "path")));
  }
  auto path = percent_decode(path_header->second);
  if (!path) return fail(argument_error(command, "path", path.error()));
  json options = json::object();
  if (const auto header = request.headers.find("lumenpage-options");
      header != request.headers.end() && !header->second.empty()) {
    auto text = percent_decode(header->second);
    if (!text) return fail(argument_error(command, "options", text.error()));
    options = json::parse(text.value(), nullptr, false);
    if (options.is_discarded() || !(options.is_object() || options.is_null())) {
      return fail(argument_error(command, "options", "the options are not a JSON object"));
    }
  }
  if (!request.raw_body) {
    return fail(argument_error(command, "data", "expected the file's bytes as the request body"));
  }
  auto target = FsRequestPath::make(*scope_, local_data_folder_, path.value(), options, true);
  if (!target) return fail(target.error());
  if (auto failure = replace_file(target.value().resolved(), request.body)) {
    return fail(operation_error("write file", target.value().shown(), *failure));
  }
  respond(json_response("null"));
}

void FsService::write(const CommandRequest& request, const Responder& respond) {
  const std::string command = "write";
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  auto arguments = parse_arguments(request, command, "rid");
  if (!arguments) return fail(arguments.error());
  const json& args = arguments.value();
  const auto rid = args.find("rid");
  const auto data = args.find("data");
  if (rid == args.end() || !rid->is_number_integer()) {
    return fail(argument_error(command, "rid", missing_key_reason(command, "rid")));
  }
  const auto file = open_files_.find(rid->get<std::int64_t>());
  if (file == open_files_.end()) return fail("resource id " + rid->dump() + " is invalid");
  if (data == args.end() || !data->is_array()) {
    return fail(argument_error(command, "data", missing_key_reason(command, "data")));
  }
  std::string bytes;
  for (const auto& value : *data) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      return fail(argument_error(command, "data", type_error_reason(value, "u8")));
    }
    bytes.push_back(static_cast<char>(value.get<std::uint64_t>()));
  }
  if (auto failure = write_all(file->second, bytes)) return fail(*failure);
  respond(json_response(std::to_string(bytes.size())));
}

void FsService::read_file(const CommandRequest& request, const Responder& respond) {
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  auto call = path_call("read_file", request, true);
  if (!call) return fail(call.error());
  const auto& shown = call.value().target.shown();
  const int fd = ::open(call.value().target.resolved().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(operation_error("open file", shown, os_error_text(errno)));
  auto bytes = read_all(fd);
  ::close(fd);
  if (!bytes) return fail(operation_error("read file", shown, bytes.error()));
  respond(bytes_response(std::move(bytes.value())));
}

void FsService::mkdir(const CommandRequest& request, const Responder& respond) {
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  auto call = path_call("mkdir", request, false);
  if (!call) return fail(call.error());
  const auto& resolved = call.value().target.resolved();
  std::error_code error;
  if (call.value().flag("recursive")) {
    std::filesystem::create_directories(resolved, error);
  } else if (::mkdir(resolved.c_str(), 0777) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error) {
    return fail(operation_error("create directory", call.value().target.shown(),
                                os_error_text(error.value())));
  }
  respond(json_response("null"));
}

void FsService::remove(const CommandRequest& request, const Responder& respond) {
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  auto call = path_call("remove", request, false);
  if (!call) return fail(call.error());
  const auto& resolved = call.value().target.resolved();
  const auto& shown = call.value().target.shown();
  std::error_code error;
  auto entry = library::read_metadata_no_follow(resolved);
  if (!entry) return fail(operation_error("remove", shown, entry.error()));
  if (entry.value().is_directory && call.value().flag("recursive")) {
    std::filesystem::remove_all(resolved, error);
  } else if ((entry.value().is_directory ? ::rmdir(resolved.c_str())
                                         : ::unlink(resolved.c_str())) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error) return fail(operation_error("remove", shown, os_error_text(error.value())));
  respond(json_response("null"));
}

void FsService::open(const CommandRequest& request, const Responder& respond) {
  const auto fail = [&](const std::string& message) { respond(error_response(message)); };
  auto call = path_call("open", request, true);
  if (!call) return fail(call.error());
  const auto flag = [&](const char* key) { return call.value().flag(key); };
  int flags = O_CLOEXEC;
  const bool write =
      flag("write") || flag("append") || flag("create") || flag("createNew") || flag("truncate");
  flags |= write ? (flag("read") ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flag("append")) flags |= O_APPEND;
  if (flag("truncate")) flags |= O_TRUNC;
  if (flag("create")) flags |= O_CREAT;
  if (flag("createNew")) flags |= O_CREAT | O_EXCL;
  const int fd = ::open(call.value().target.resolved().c_str(), flags, 0666);
  if (fd < 0) {
    return fail(operation_error("open file", call.value().target.shown(), os_error_text(errno)));
  }
  const auto rid = next_resource_id_++;
  open_files_[rid] = fd;
  respond(json_response(std::to_string(rid)));
}

void FsService::shutdown() {
  for (auto& [rid, fd] : open_files_) ::close(fd);
  open_files_.clear();
}

}  // namespace lumenpage::platform

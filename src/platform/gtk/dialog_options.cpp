/*
 * Turns the JSON arguments of the dialog commands into FileDialogOptions and MessageOptions,
 * refusing any option of the wrong kind. Each reading function shares one OptionReader with its
 * helpers: they read on past a bad value and return a default for it, while the reader keeps only
 * the first refusal. The public functions check it once at the end, so the earliest fault in
 * reading order is the one reported. A missing or null option is never a refusal.
 */
#include "platform/gtk/dialog_options.h"

#include "platform/services/command_arguments.h"

namespace lumenpage::platform {

namespace {

using nlohmann::json;

// `key` of `object`, or nothing when it is missing or null.
const json* option(const json& object, std::string_view key) {
  const auto found = object.find(std::string(key));
  // Any other value, false and an empty string included, counts as given, and the caller checks
  // its kind.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Reads the options of one command; the first refusal names `argument`, the key the framework
// would name (the options object of a file dialog, the key itself of a message).
class OptionReader {
 public:
  OptionReader(std::string_view command, std::string_view argument)
      : command_(command), argument_(argument) {}

  Status refusal() const { return refusal_; }

  std::string text(const json& object, std::string_view key) {
    const json* value = option(object, key);
    if (value != nullptr && value->is_string()) return value->get<std::string>();
    if (value != nullptr) refuse(key, type_error_reason(*value, "a string"));
    return {};
  }

  bool flag(const json& object, std::string_view key) {
    const json* value = option(object, key);
    if (value != nullptr && value->is_boolean()) return value->get<bool>();
    if (value != nullptr) refuse(key, type_error_reason(*value, "a boolean"));
    return false;
  }

  std::vector<std::string> texts(const json& value, std::string_view key) {
    std::vector<std::string> texts;
    // A non-array is refused and then walked as an empty array. In an array each non-string item
    // is refused but the strings around it are still collected, so ["epub", 3] yields {"epub"}
    // along with a refusal.
    if (!value.is_array()) refuse(key, type_error_reason(value, "a sequence"));
    for (const auto& item : value.is_array() ? value : json::array()) {
      if (!item.is_string()) refuse(key, type_error_reason(item, "a string"));
      if (item.is_string()) texts.push_back(item.get<std::string>());
    }
    return texts;
  }

  // Refuses with the reason as the framework words it; the first refusal is kept.
  void refuse(std::string_view key, const std::string& reason) {
    // With argument_ set, every option's refusal names it, so a bad "title" of a file dialog is
    // reported against "options"; with it empty, as for "message", the option's own key is named.
    if (!refusal_) refusal_ = argument_error(command_, argument_.empty() ? key : argument_, reason);
  }

 private:
  std::string_view command_;
  std::string_view argument_;  // empty: each option is an argument of its own
  Status refusal_;
};

std::vector<DialogFilter> read_filters(OptionReader& read, const json& options) {
  std::vector<DialogFilter> read_filters;
  const json* filters = option(options, "filters");
  if (filters == nullptr) return read_filters;
  if (!filters->is_array()) read.refuse("filters", type_error_reason(*filters, "a sequence"));
  // Each object becomes one filter; a missing "name" gives an empty name and a missing
  // "extensions" an empty list.
  for (const auto& filter : filters->is_array() ? *filters : json::array()) {
    if (!filter.is_object()) {
      read.refuse("filters", type_error_reason(filter, "a map"));
      continue;
    }
    DialogFilter entry{read.text(filter, "name"), {}};
    if (const json* extensions = option(filter, "extensions")) {
      entry.extensions = read.texts(*extensions, "extensions");
    }
    read_filters.push_back(std::move(entry));
  }
  return read_filters;
}

// The labels of a message dialog's buttons, the confirming one first: a kind of button set by
// its name, or custom labels.
std::vector<std::string> read_labels(OptionReader& read, const json& arguments) {
  const json* buttons = option(arguments, "buttons");
  // With no buttons the dialog gets a single "Ok". On success the list is never empty, because
  // every path that returns no labels refuses first, and the message dialog relies on that.
  if (buttons == nullptr) return {"Ok"};
  if (buttons->is_string()) {
    const auto kind = buttons->get<std::string>();
    if (kind == "Ok") return {"Ok"};
    if (kind == "OkCancel") return {"Ok", "Cancel"};
    if (kind == "YesNo") return {"Yes", "No"};
    if (kind == "YesNoCancel") return {"Yes", "No", "Cancel"};
    read.refuse("buttons", "unknown variant `" + kind + "`");
    return {};
  }
  // The custom form is an object with exactly one key, the kind, whose value holds the labels.
  if (!buttons->is_object() || buttons->size() != 1) {
    read.refuse("buttons", type_error_reason(*buttons, "one kind of buttons"));
    return {};
  }
  const std::string kind = buttons->begin().key();
  const json& labels = buttons->begin().value();
  const std::pair<std::string_view, std::size_t> kCustom[] = {
      {"OkCustom", 1}, {"OkCancelCustom", 2}, {"YesNoCancelCustom", 3}};
  for (const auto& [name, count] : kCustom) {
    if (kind != name) continue;
    // Only "OkCustom" accepts a bare string as its one label; the others need an array.
    // {"YesNoCancelCustom": ["Keep", "Drop"]} reads two labels where three are expected and is
    // refused with "invalid length 2, expected 3 labels".
    auto texts = count == 1 && labels.is_string() ? std::vector{labels.get<std::string>()}
                                                  : read.texts(labels, "buttons");
    if (texts.size() != count && !read.refusal()) {
      read.refuse("buttons", "invalid length " + std::to_string(texts.size()) + ", expected " +
                                 std::to_string(count) + " labels");
    }
    return texts;
  }
  read.refuse("buttons", "unknown variant `" + kind + "`");
  return {};
}

}  // namespace

Result<FileDialogOptions> read_file_dialog_options(std::string_view command,
                                                   const json& arguments) {
  OptionReader read(command, "options");
  const json* options = option(arguments, "options");
  if (options == nullptr) return FileDialogOptions{};
  if (!options->is_object()) {
    read.refuse("options", type_error_reason(*options, "a map"));
    return Error{*read.refusal()};
  }
  FileDialogOptions read_options;
  // Every field is read before the refusal is checked, so with both a bad title and bad filters,
  // the title's refusal is the one returned.
  read_options.title = read.text(*options, "title");
  read_options.default_path = read.text(*options, "defaultPath");
  read_options.directory = read.flag(*options, "directory");
  read_options.multiple = read.flag(*options, "multiple");
  read_options.filters = read_filters(read, *options);
  if (auto refusal = read.refusal()) return Error{*refusal};
  return read_options;
}

Result<MessageOptions> read_message_options(const json& arguments) {
  OptionReader read("message", "");
  MessageOptions read_options;
  // The message is required, and its error returns at once, before any other option is read.
  auto message = take_string(arguments, "message", "message");
  if (!message) return Error{message.error()};
  read_options.message = std::move(message.value());
  read_options.title = read.text(arguments, "title");
  read_options.kind = read.text(arguments, "kind");
  // An empty kind means none was given and passes; any other kind must be one of the three names.
  if (!read_options.kind.empty() && read_options.kind != "info" && read_options.kind != "warning" &&
      read_options.kind != "error") {
    read.refuse("kind", "unknown variant `" + read_options.kind + "`");
  }
  read_options.labels = read_labels(read, arguments);
  if (auto refusal = read.refusal()) return Error{*refusal};
  return read_options;
}

}  // namespace lumenpage::platform

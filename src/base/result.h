// The host's one result type, at the bottom of the layers so that every layer returns it: a value
// or a `CommandError` text; nothing is thrown across a command boundary.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumenpage {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Error>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// For operations whose only outcome is success or an error text.
using Status = std::optional<std::string>;  // empty = success

}  // namespace lumenpage

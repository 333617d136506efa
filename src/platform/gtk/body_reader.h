// Reads a command request's body from WebKit's stream in large steps, up to a limit.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace lumenpage::platform {

// The largest bodies the page sends: a JSON body holds at most a 10 MiB cover as a number array
// (about 41 MiB) or a 16 MiB backup manifest as a string; a raw body is one book.
inline constexpr std::size_t kMaxJsonBody = std::size_t{128} << 20;  // 128 MiB
inline constexpr std::size_t kMaxRawBody = std::size_t{2} << 30;     // 2 GiB

std::string body_too_large(std::size_t limit);

using BodyDone = std::function<void(Result<std::string>)>;

// Reads `body` to its end and hands the bytes to `done`, or, as soon as more than `limit` bytes
// have come, stops reading (the rest is never read) and hands over body_too_large. Takes a
// reference to the stream and closes it before `done` runs, on the main loop.
void read_body(GInputStream* body, std::size_t limit, BodyDone done);

}  // namespace lumenpage::platform

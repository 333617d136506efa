// How long the web-process watch waits for a page that said it lays out a large section of a book.
// The engine lays a section out on the page's one thread and answers nothing meanwhile. The page
// says so twice: before it reads the section (the section's bytes, for reading and cleaning them)
// and before the frame is handed the cleaned document (that document's bytes, which is all the
// engine lays out: a section refused as it was cleaned is a short page and asks for no more time).
// Each notice gives the page, from then on, the time its bytes take at the slowest rate below.
#pragma once

#include <cstddef>

namespace lumenpage::platform {

// The large-section bench's shapes through the reader here: a 2 MB section of 4,500 notes on
// screen in about 3 s, a 16 MiB one of 37,000 notes in about 45 s (the engine builds a list that
// long in more than twice the time per byte); 100 kB/s leaves room for a machine three times as
// slow.
inline constexpr double kSlowestLayoutBytesPerSecond = 100e3;
// Past the 16 MiB section's 45 s with room for a loaded machine; no notice keeps a hung page
// waiting longer.
inline constexpr double kLongestLayoutSeconds = 120;

// Seconds the watch waits, beyond the usual time, for a page that lays out `section_bytes` bytes
// of markup; 0 for none.
double layout_allowance_seconds(std::size_t section_bytes);

}  // namespace lumenpage::platform

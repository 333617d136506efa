// Brings the page back on its own when its web process ends (a crash, a kill) or stops
// answering: the page loads again at its recovery address, where it shows the library with a
// notice that the book could not be shown, never the book that was open.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <string>

namespace lumenpage::platform {

// The web process is asked for an empty script every kPingSeconds; one that leaves
// kUnansweredPings asks in a row unanswered (about 10 s) counts as hung and is ended. Counted in
// asks rather than time, so that a main loop held up by a long command does not look like a hang.
inline constexpr unsigned kPingSeconds = 2;
inline constexpr unsigned kUnansweredPings = 5;

// The page takes the messages of a large answer in turn with everything else sent to it, the asks
// among them: one sent while 430 MB of a book's answer are still queued for it waits until the
// page has scanned them. Each answer handed to the page therefore gives it the time it takes to
// scan at kSlowestScanBytesPerSecond, during which unanswered asks are not counted.
inline constexpr double kSlowestScanBytesPerSecond = 10e6;
void page_is_sent(std::size_t answer_bytes);

// The engine lays a book's section out on the page's one thread, answering nothing meanwhile: a
// 2 MB section of endnotes holds it for seconds. The page says so before it reads the section and
// before it hands the cleaned section to the frame (the bytes of each) and again when it is done
// (0). Until then unanswered asks are not counted, for the time of `layout_allowance_seconds`
// from the last notice; a page that hangs inside a layout is ended once that time has passed, and
// one that hangs without saying so at the usual time.
void page_lays_out(std::size_t section_bytes);

// The page's address with the query that tells it it was brought back.
std::string recovered_page_uri(const std::string& page_uri);

// Watches `view` until it is destroyed. `page_lost` runs after its web process has ended and
// before the page loads again, to let go of what the ended page left half done.
void watch_web_process(WebKitWebView* view, std::string page_uri, std::function<void()> page_lost);

}  // namespace lumenpage::platform

/*
 * Divides the byte count by the slowest rate and caps the result: 2,000,000 bytes give 20 s, and
 * 16 MiB gives 120 s.
 */
#include "platform/core/layout_allowance.h"

#include <algorithm>

namespace lumenpage::platform {

double layout_allowance_seconds(std::size_t section_bytes) {
  return std::min(static_cast<double>(section_bytes) / kSlowestLayoutBytesPerSecond,
                  kLongestLayoutSeconds);
}

}  // namespace lumenpage::platform

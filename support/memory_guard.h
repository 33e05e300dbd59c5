// The memory guard: whether there is room left for more creatures.
// Looks only at the heap's free space above its top; freed blocks below the top do not count.
#pragma once

#include <cstddef>

namespace platform {
class Heap;
}

namespace support {

// Free 16-byte units above the heap top below which memory is low.
constexpr std::size_t kLowMemoryThreshold = 256;

// True when fewer than kLowMemoryThreshold units are free above the top (255 is low, 256 not).
bool LowMemory(const platform::Heap& heap);

}  // namespace support

/*
 * Asks the heap afresh on each call and keeps no state.
 */
#include "support/memory_guard.h"

#include "platform/heap.h"

namespace support {

bool LowMemory(const platform::Heap& heap) {
  return heap.FreeUnitsAboveTop() < kLowMemoryThreshold;
}

}  // namespace support

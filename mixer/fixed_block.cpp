/*
 * Works out how many detail records a mixer call fills and turns a record count into a locked
 * global block, with the byte size checked before the allocator sees it.
 */
#include "mixer/fixed_block.h"

#include <algorithm>
#include <limits>

std::uint64_t DetailEntryCount(DWORD channels, DWORD multipleItems) {
  return std::uint64_t{channels} * std::max<std::uint64_t>(multipleItems, 1);
}

void* AllocateFixedBlock(std::uint64_t entries, std::size_t entrySize, HGLOBAL& handle,
                         std::uint32_t flags) {
  handle = 0;
  // Dividing the limit, rather than multiplying the counts, keeps the test itself from
  // overflowing.
  if (entrySize != 0 && entries > std::numeric_limits<std::size_t>::max() / entrySize) {
    return nullptr;
  }
  const HGLOBAL block = GlobalAlloc(flags, static_cast<std::size_t>(entries) * entrySize);
  if (block == 0) return nullptr;
  void* address = GlobalLock(block);
  if (address == nullptr) {
    GlobalFree(block);
    return nullptr;
  }
  handle = block;
  return address;
}

// Fixed memory blocks for the records handed to the mixer interface, sized
// from counts that a sound back end reports and so checked before use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"
#include "platform/multimedia.h"

// How many entries a control-details call fills for `channels` channels and
// `multipleItems` items: one per item and channel, one per channel when the
// control has no items.
std::uint64_t DetailEntryCount(DWORD channels, DWORD multipleItems);

// Allocates (GlobalAlloc with `flags`) and locks a block of `entries` records
// of `entrySize` bytes. Returns its address and sets `handle`. When the size
// does not fit in memory or the allocator refuses, returns nullptr with
// `handle` 0 and nothing left allocated.
void* AllocateFixedBlock(std::uint64_t entries, std::size_t entrySize, HGLOBAL& handle,
                         std::uint32_t flags = GMEM_FIXED);

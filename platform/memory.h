// Fixed memory blocks handed to the multimedia interface, addressed by
// 32-bit handles from the layer's own table.
#pragma once

#include <cstddef>
#include <cstdint>

using HGLOBAL = std::uint32_t;

constexpr std::uint32_t GMEM_FIXED = 0x0000;
constexpr std::uint32_t GMEM_ZEROINIT = 0x0040;
constexpr std::uint32_t GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Returns 0 when the block cannot be had (size 0 is allowed and gives a
// block of no bytes).
HGLOBAL GlobalAlloc(std::uint32_t uFlags, std::size_t dwBytes);
// The block's address, or nullptr for an unknown or freed handle.
void* GlobalLock(HGLOBAL hMem);
// Returns 0 on success, else the handle it was given.
HGLOBAL GlobalFree(HGLOBAL hMem);
void RtlMoveMemory(void* Destination, const void* Source, std::size_t Length);

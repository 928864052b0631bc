// Fixed memory blocks behind 32-bit handles. Blocks never move, so an
// address taken with GlobalLock stays valid until GlobalFree.
#include "platform/memory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// Larger requests are refused rather than attempted: no buffer of this
// program comes near it, and a corrupt size must not exhaust the machine.
constexpr std::size_t kLargestBlock = std::size_t{1} << 30;
constexpr HGLOBAL kFirstHandle = 0x00100000;

struct Block {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
};

struct MemoryTable {
  std::mutex mutex;
  std::unordered_map<HGLOBAL, Block> blocks;
  HGLOBAL next = kFirstHandle;

  HGLOBAL NewHandle() {
    // Skip 0 and any handle still in use after the counter wraps.
    do {
      ++next;
    } while (next == 0 || blocks.count(next) != 0);
    return next;
  }
};

MemoryTable& Table() {
  static MemoryTable table;
  return table;
}

}  // namespace

HGLOBAL GlobalAlloc(std::uint32_t /*uFlags*/, std::size_t dwBytes) {
  if (dwBytes > kLargestBlock) return 0;
  // Every block starts zero-filled, GMEM_ZEROINIT or not: a caller that reads
  // a block before writing it gets zeros rather than stale memory.
  std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[dwBytes == 0 ? 1 : dwBytes]());
  if (!bytes) return 0;
  MemoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  HGLOBAL handle = table.NewHandle();
  table.blocks.emplace(handle, Block{std::move(bytes), dwBytes});
  return handle;
}

void* GlobalLock(HGLOBAL hMem) {
  MemoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto found = table.blocks.find(hMem);
  return found == table.blocks.end() ? nullptr : found->second.bytes.get();
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  MemoryTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.blocks.erase(hMem) == 1 ? 0 : hMem;
}

void RtlMoveMemory(void* Destination, const void* Source, std::size_t Length) {
  if (Length == 0 || Destination == nullptr || Source == nullptr) return;
  std::memmove(Destination, Source, Length);
}

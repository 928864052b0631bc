/*
 * Exercises the Windows-style global memory calls: allocate, lock to get a pointer, write, free.
 * The tests fix what callers may rely on at the edges, such as zero-filled blocks, repeated locks
 * and frees, unknown handles, empty or impossible sizes and overlapping moves.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Memory, BlocksAreZeroFilledStableAndFreedOnce) {
  for (std::uint32_t flags : {GMEM_FIXED, GPTR}) {
    HGLOBAL handle = GlobalAlloc(flags, 8192);
    ASSERT_NE(handle, 0u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(handle));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
    std::memset(bytes, 0x7F, 8192);
    EXPECT_EQ(GlobalLock(handle), bytes) << "a fixed block never moves";
    EXPECT_EQ(GlobalFree(handle), 0u);
    EXPECT_EQ(GlobalLock(handle), nullptr);
    EXPECT_EQ(GlobalFree(handle), handle) << "a second free fails and gives the handle back";
  }
}

TEST(Memory, UnknownHandlesAndImpossibleSizesFailWithoutCrashing) {
  EXPECT_EQ(GlobalLock(0), nullptr);
  // For handle 0, success and "handle given back" are the same value.
  EXPECT_EQ(GlobalFree(0), 0u);
  EXPECT_EQ(GlobalLock(0xDEADBEEF), nullptr);
  EXPECT_EQ(GlobalFree(0xDEADBEEF), 0xDEADBEEFu);
  EXPECT_EQ(GlobalAlloc(GPTR, std::size_t{1} << 40), 0u);
}

TEST(Memory, HandlesAreDistinctAndNeverZero) {
  HGLOBAL a = GlobalAlloc(GPTR, 4);
  // Zero bytes still give a handle and an address of their own.
  HGLOBAL b = GlobalAlloc(GPTR, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(GlobalLock(a), GlobalLock(b));
  EXPECT_EQ(GlobalFree(a), 0u);
  EXPECT_EQ(GlobalFree(b), 0u);
}

TEST(Memory, MoveMemoryCopiesOverlappingRanges) {
  char text[] = "abcdef";
  // Moves "abcd" one place right. A plain forward byte copy would smear the first letter and give
  // "aaaaaf".
  RtlMoveMemory(text + 1, text, 4);
  EXPECT_STREQ(text, "aabcdf");
  RtlMoveMemory(nullptr, text, 0);  // nothing to copy, nothing touched
}

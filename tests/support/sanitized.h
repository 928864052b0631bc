// Whether the tests run in a sanitizer's build (AddressSanitizer or
// ThreadSanitizer). There the program runs several times slower, a load of
// its own, and the allocator holds memory back: figures of timing and of
// resident memory say nothing of the program as it is built for use, while
// memory and thread faults are what these builds are for.
#pragma once

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace testsupport

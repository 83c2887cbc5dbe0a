/*
 * Thin wrappers over madvise, memmem and memrchr; the madvise calls are hints whose failure is
 * ignored.
 */
#include "platform/memory.h"

#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace halbor::platform {

void prefer_large_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole 2 MiB blocks inside the range are advised: the start rounds up, the end down. Begin
  // 0x1F0000 with size 0x400000 gives 0x200000 to 0x400000; a range without a whole block is
  // skipped.
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prepare_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t kPage = 4096;
  // Here the start rounds down to a 4096-byte page and the end stays as is, so every page the
  // range touches is prefaulted for writing.
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(kPage - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + size;
  if (end <= begin) return;
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

const char* find_bytes(const char* data, std::size_t size, const char* needle,
                       std::size_t needle_size) {
  return static_cast<const char*>(::memmem(data, size, needle, needle_size));
}

const char* find_last_byte(const char* data, std::size_t size, char byte) {
  return static_cast<const char*>(::memrchr(data, byte, size));
}

}  // namespace halbor::platform

#include "platform/memory.h"

#include <string_view>

namespace halbor::platform {

// The system backs large pages only for memory allocated as such; fresh pages are cheap
// enough that neither piece of advice has a Windows counterpart worth the call.
void prefer_large_pages(void*, std::size_t) {}
void prepare_pages(void*, std::size_t) {}

const char* find_bytes(const char* data, std::size_t size, const char* needle,
                       std::size_t needle_size) {
  const std::string_view haystack(data, size);
  const std::size_t at = haystack.find(std::string_view(needle, needle_size));
  return at == std::string_view::npos ? nullptr : data + at;
}

const char* find_last_byte(const char* data, std::size_t size, char byte) {
  for (std::size_t i = size; i > 0; --i) {
    if (data[i - 1] == byte) return data + i - 1;
  }
  return nullptr;
}

}  // namespace halbor::platform

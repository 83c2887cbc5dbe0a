#pragma once

#include <cstddef>
#include <string>

namespace halbor::platform {

// Asks the system to back the whole 2 MiB pages inside [data, data + size) with large pages,
// so that filling a large, fresh buffer takes few page faults. Only advice: it changes no
// content and has no failure the caller could act on. Callable from any thread.
void prefer_large_pages(void* data, std::size_t size);

// Asks the system to back the pages of [data, data + size) now, in one call, rather than one
// page fault at a time as they are first written. Only advice, as above.
void prepare_pages(void* data, std::size_t size);

// Room for at least `size` bytes in `text`, its content kept. A new room of many megabytes is
// advised as prefer_large_pages advises before anything is written to it: a pass over a large
// text in small pages costs more in page faults and address lookups than the pass itself.
inline void reserve_with_large_pages(std::string& text, std::size_t size) {
  if (size <= text.capacity()) return;
  if (size < (std::size_t{4} << 20)) return text.reserve(size);
  std::string room;
  room.reserve(size);
  prefer_large_pages(room.data(), room.capacity());
  room.append(text);
  text.swap(room);
}

}  // namespace halbor::platform

namespace halbor::platform {

// The first place where `needle` (not empty) lies in [data, data + size); null when nowhere.
const char* find_bytes(const char* data, std::size_t size, const char* needle,
                       std::size_t needle_size);

// The last `byte` in [data, data + size); null when there is none.
const char* find_last_byte(const char* data, std::size_t size, char byte);

}  // namespace halbor::platform

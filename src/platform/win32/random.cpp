#include "platform/random.h"

// clang-format off
// windows.h, which support.h includes, must come first.
#include "platform/win32/support.h"
#include <ntsecapi.h>
// clang-format on

namespace halbor::platform {

std::expected<void, OsError> fill_random(std::span<std::byte> out) {
  while (!out.empty()) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(out.size(), 1u << 20));
    // The system's CSPRNG (advapi32's RtlGenRandom, SystemFunction036).
    if (!RtlGenRandom(out.data(), piece)) return std::unexpected(last_os_error("RtlGenRandom"));
    out = out.subspan(piece);
  }
  return {};
}

}  // namespace halbor::platform

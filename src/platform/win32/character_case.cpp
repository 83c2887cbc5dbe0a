#include "platform/character_case.h"

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

// The code point as UTF-16: one unit, or a surrogate pair.
int encode(char32_t c, wchar_t* out) {
  if (c < 0x10000) {
    out[0] = static_cast<wchar_t>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

char32_t decode(const wchar_t* units, int count, char32_t fallback) {
  if (count == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) return units[0];
  if (count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
      units[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
  }
  return fallback;
}

char32_t map(char32_t c, DWORD how) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
  wchar_t in[2];
  const int count = encode(c, in);
  wchar_t out[4];
  // Linguistic casing gives the Unicode simple mappings (U+212A KELVIN SIGN to "k"); the file
  // system's table leaves some of them out.
  const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, how | LCMAP_LINGUISTIC_CASING, in, count,
                                out, 4, nullptr, nullptr, 0);
  return n > 0 ? decode(out, n, c) : c;
}

}  // namespace

char32_t lower_case(char32_t c) { return map(c, LCMAP_LOWERCASE); }

bool is_cased(char32_t c) {
  if (c < 0x10000) {
    const auto w = static_cast<wchar_t>(c);
    if (::IsCharUpperW(w) || ::IsCharLowerW(w)) return true;
  }
  return map(c, LCMAP_LOWERCASE) != c || map(c, LCMAP_UPPERCASE) != c;
}

}  // namespace halbor::platform

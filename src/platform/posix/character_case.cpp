/*
 * Maps and classifies code points through the C library's wide-character functions under one UTF-8
 * C locale shared by both calls; where neither locale name exists, lower_case returns its input
 * and is_cased says false.
 */
#include "platform/character_case.h"

#include <clocale>
#include <locale.h>
#include <wctype.h>

namespace halbor::platform {
namespace {

locale_t utf8_locale() {
  // A function-local static is set up once, even when threads race to their first call.
  static const locale_t locale = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = ::newlocale(LC_CTYPE_MASK, "C.utf8", nullptr);
    return l;
  }();
  return locale;
}

}  // namespace

char32_t lower_case(char32_t c) {
  const locale_t locale = utf8_locale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}

bool is_cased(char32_t c) {
  const locale_t locale = utf8_locale();
  if (locale == static_cast<locale_t>(0)) return false;
  const auto w = static_cast<wint_t>(c);
  return ::iswupper_l(w, locale) || ::iswlower_l(w, locale) || ::towlower_l(w, locale) != w ||
         ::towupper_l(w, locale) != w;
}

}  // namespace halbor::platform

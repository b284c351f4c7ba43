#include <locale.h>

#include <cwctype>

#include "platform/case_mapping.h"

namespace tovrik::platform {
namespace {

// The C.UTF-8 locale object, made once; null when the system lacks it.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return locale;
}

}  // namespace

char32_t ToLowerCodePoint(char32_t c) noexcept {
  locale_t locale = Utf8Locale();
  if (locale == nullptr) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace tovrik::platform

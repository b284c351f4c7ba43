// The lower-case form of one code point by the system's own invariant
// (culture-independent) simple case mapping: the C.UTF-8 locale on POSIX
// systems, the invariant locale's tables on Windows. A code point without
// a lower-case form, or a system without those tables, gives it back
// unchanged. Pure; thread-safe; never throws.

#ifndef TOVRIK_PLATFORM_CASE_MAPPING_H_
#define TOVRIK_PLATFORM_CASE_MAPPING_H_

namespace tovrik::platform {

char32_t ToLowerCodePoint(char32_t c) noexcept;

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CASE_MAPPING_H_

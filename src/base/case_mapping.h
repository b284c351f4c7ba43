// The simple (one code point to one code point) lower-case mapping of
// Unicode, the culture-independent one: the same on every system and in
// every locale. Built in, so that it needs no locale data of the system;
// it gives what the C.UTF-8 locale of the GNU C library 2.36 gives (Unicode
// 14.0). Pure; thread-safe; never throws.

#ifndef TOVRIK_BASE_CASE_MAPPING_H_
#define TOVRIK_BASE_CASE_MAPPING_H_

namespace tovrik::text {

// The lower-case form of the code point `c`; `c` itself when it has none
// (also for values that are not code points).
char32_t SimpleLowerCase(char32_t c);

}  // namespace tovrik::text

#endif  // TOVRIK_BASE_CASE_MAPPING_H_

// The names of the platform's C runtime that are not the standard C
// library's: the counted formatting calls with their own truncation rule, the
// string comparisons that ignore case, and the conversions of its own.
#include <windows.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The text is cut at count characters; when it did not fit whole, the result
// is -1 and no terminator is added (one is when it fits with room to spare).
extern "C" int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  if (!format || (!buffer && count)) return -1;
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (needed < 0) return -1;
  if (static_cast<size_t>(needed) < count) return std::vsnprintf(buffer, count, format, args);
  if (count == 0) return -1;
  char* whole = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
  if (!whole) return -1;
  std::vsnprintf(whole, static_cast<size_t>(needed) + 1, format, args);
  std::memcpy(buffer, whole, count);
  std::free(whole);
  return static_cast<size_t>(needed) == count ? needed : -1;
}

extern "C" int _snprintf(char* buffer, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(buffer, count, format, args);
  va_end(args);
  return n;
}

static int folded(char c) { return std::tolower(static_cast<unsigned char>(c)); }

extern "C" int _strnicmp(const char* a, const char* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const int d = folded(a[i]) - folded(b[i]);
    if (d != 0 || !a[i]) return d;
  }
  return 0;
}

extern "C" int _stricmp(const char* a, const char* b) { return _strnicmp(a, b, static_cast<size_t>(-1)); }

extern "C" char* _strdup(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  return copy ? static_cast<char*>(std::memcpy(copy, s, n)) : nullptr;
}

extern "C" char* _strlwr(char* s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(folded(*p));
  return s;
}

extern "C" char* _strupr(char* s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

// In radix 10 a negative value has its sign; in any other radix the value's
// bits are written as unsigned, as the platform does.
static char* toText(long value, char* buffer, int radix) {
  if (!buffer) return nullptr;
  if (radix < 2 || radix > 36) {
    *buffer = '\0';
    return buffer;
  }
  unsigned long v = static_cast<unsigned long>(value);
  char* p = buffer;
  if (radix == 10 && value < 0) {
    *p++ = '-';
    v = 0 - v;
  }
  char digits[40];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % static_cast<unsigned>(radix)];
    v /= static_cast<unsigned>(radix);
  } while (v);
  while (n) *p++ = digits[--n];
  *p = '\0';
  return buffer;
}

extern "C" char* _itoa(int value, char* buffer, int radix) { return toText(value, buffer, radix); }
extern "C" char* _ltoa(long value, char* buffer, int radix) { return toText(value, buffer, radix); }

// The few C library symbols a freestanding compiler may call on its own
// (structure copies, zero initialisation). Linked into firmware images only;
// on the host the C library provides them.
#include <stddef.h>

extern "C" {

void *memcpy(void *dest, const void *src, size_t n) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  while (n--) *d++ = *s++;
  return dest;
}

void *memmove(void *dest, const void *src, size_t n) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dest;
}

void *memset(void *dest, int c, size_t n) {
  unsigned char *d = static_cast<unsigned char *>(dest);
  while (n--) *d++ = static_cast<unsigned char>(c);
  return dest;
}

int memcmp(const void *a, const void *b, size_t n) {
  const unsigned char *pa = static_cast<const unsigned char *>(a);
  const unsigned char *pb = static_cast<const unsigned char *>(b);
  for (; n; --n, ++pa, ++pb) {
    if (*pa != *pb) return *pa - *pb;
  }
  return 0;
}

// Marks an image that uses floating point; the driver does not, but a
// compiler may still reference the symbol.
int _fltused = 0;
}

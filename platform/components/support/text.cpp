/*
 * Measures and copies zero-terminated UCS-2 text.
 */
#include "platform/components/support/text.h"

namespace platform {

UINTN TextLength(const CHAR16 *Text) {
  UINTN n = 0;
  while (Text[n] != 0) ++n;
  return n;
}

BOOLEAN CopyTextCut(CHAR16 *Dest, UINTN Max, const CHAR16 *Source) {
  UINTN n = 0;
  if (Source != nullptr) {
    while (n < Max && Source[n] != 0) {
      Dest[n] = Source[n];
      ++n;
    }
  }
  Dest[n] = 0;
  // Source[n] is the first character not copied: "abcd" with Max 3 stops at 'd', giving TRUE.
  return Source != nullptr && Source[n] != 0 ? TRUE : FALSE;
}

}  // namespace platform

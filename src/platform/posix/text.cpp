// Character handling for the Linux platform layer: single-byte text.
#include "platform/win32.h"

BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

DWORD CharLowerBuffA(LPSTR text, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] - 'A' + 'a');
  }
  return length;
}

/*
 * Counts digits up to 8, since shifting 32 bits by 32 is undefined, then widens to minDigits.
 */
#include "firmware/logic/hex.h"

namespace fw {

std::string hex(uint32_t value, int minDigits) {
  int digits = 1;
  while (digits < 8 && value >> (4 * digits)) digits++;
  if (digits < minDigits) digits = minDigits;
  char text[2 + 8] = {'0', 'x'};
  return std::string(text, writeHex(text + 2, value, digits));
}

}  // namespace fw

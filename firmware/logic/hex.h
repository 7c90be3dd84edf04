// The one hex formatter of the firmware and the core: upper-case digits, as the trace, the crash
// reports and the reference listings show numbers.
#pragma once
#include <cstdint>
#include <string>

namespace fw {

// Writes the low `digits` hex digits of value from out on; returns the end.
inline char* writeHex(char* out, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out++ = kDigits[value >> shift & 15];
  return out;
}

// "0x" and value with at least minDigits digits: hex(0xAB) is "0xAB", hex(0xAB, 4) "0x00AB".
std::string hex(uint32_t value, int minDigits = 1);
inline std::string hex32(uint32_t value) { return hex(value, 8); }  // "0x0000ABCD"

}  // namespace fw

// printf-style formatting for FormatString and FormatWideString, with values taken from the
// guest's arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Where the values come from: successive 32-bit arguments, and texts read from guest memory.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual uint32_t next() = 0;
  // A 64-bit value (ll): two words, low word first. A source that follows the guest's calling
  // convention overrides this to move to the doubleword-aligned slot first.
  virtual uint64_t next64() {
    const uint64_t low = next();
    return low | uint64_t{next()} << 32;
  }
  // The text at address up to its terminator, but never more than maxUnits units: a "%.3s"
  // reads no further than three units, as C printf does.
  virtual std::string string8(uint32_t address, size_t maxUnits) = 0;
  virtual std::u16string string16(uint32_t address, size_t maxUnits) = 0;
};

// Conversions: d i u x X o c s p %, with flags - + space 0 #, width and precision (digits or *),
// length modifiers h hh l ll (ll takes two words). In both forms "%s" takes an 8-bit text, each
// byte becoming the unit of the same value; "%ls" and "%S" take a 16-bit text, whose units above
// 0xFF become '?' in the 8-bit form. "%lc" is the same as "%c". A null text prints "(null)"
// (nothing when the precision is below 6), a null "%p" "(nil)". Unknown or unfinished conversions
// are copied as written and take no value. Widths and precisions are capped at kMaxField.
// The output is not cut: the caller applies the buffer's capacity.
constexpr int kMaxField = 4096;

std::string format8(std::string_view format, FormatArgs& args);
std::u16string formatWide(std::u16string_view format, FormatArgs& args);

}  // namespace fw

// printf-style formatting for FormatString and FormatWideString, with values taken from the
// guest's arguments.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace fw {

// Where the values come from: successive 32-bit arguments, and texts read from guest memory.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual uint32_t next() = 0;
  virtual std::string string8(uint32_t address) = 0;
  virtual std::u16string string16(uint32_t address) = 0;
};

// Conversions: d i u x X o c s p %, with flags - + space 0 #, width and precision (digits or *),
// length modifiers h hh l ll (ll takes two words). In both forms "%s" takes an 8-bit text;
// "%ls" and "%S" take a 16-bit text. A null text prints "(null)". Unknown conversions are copied.
std::string format8(std::string_view format, FormatArgs& args);
std::u16string formatWide(std::u16string_view format, FormatArgs& args);

}  // namespace fw

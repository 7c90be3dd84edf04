/*
 * Expands printf-style format strings in 8-bit or 16-bit units, with one template serving both
 * widths. Plain units are copied; at a '%' the directive is parsed into flags, width, precision,
 * length and conversion, and emit then fetches the value and appends the padded result. Arguments
 * come one after another from FormatArgs, so the order of the next calls must follow the format: a
 * '*' width, a '*' precision, then the value. Texts are passed as addresses that FormatArgs reads.
 */
#include "firmware/logic/format.h"

#include <algorithm>
#include <limits>

namespace fw {
namespace {

enum class Length { Default, Char, Short, Long, LongLong };

struct Directive {
  bool left = false, plus = false, space = false, zero = false, alternate = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::Default;
  char conversion = 0;
};

// Formats one directive at a time into units of the output width. Numbers and prefixes are
// built as ASCII text first; texts arrive in either width and are converted on append.
template <class Unit>
class Formatter {
 public:
  using Text = std::basic_string<Unit>;

  Formatter(std::basic_string_view<Unit> format, FormatArgs& args) : format_(format), args_(args) {}

  Text run() {
    while (pos_ < format_.size()) {
      const Unit unit = format_[pos_++];
      if (unit != Unit('%')) {
        out_ += unit;
        continue;
      }
      const size_t start = pos_ - 1;
      const Directive directive = parseDirective();
      // An unknown directive is copied from its '%' up to where parsing stopped, so "%5q" comes
      // out unchanged. Arguments that a '*' in it took stay consumed.
      if (!emit(directive)) out_.append(format_.substr(start, pos_ - start));
    }
    return std::move(out_);
  }

 private:
  bool atEnd() const { return pos_ >= format_.size(); }
  Unit peek() const { return atEnd() ? Unit(0) : format_[pos_]; }
  bool take(char c) {
    if (atEnd() || format_[pos_] != Unit(c)) return false;
    ++pos_;
    return true;
  }

  int parseDigits() {
    int value = 0;
    while (peek() >= Unit('0') && peek() <= Unit('9')) {
      // Capped after each digit, so a long run of digits cannot keep growing the value.
      value = std::min(value * 10 + static_cast<int>(format_[pos_++] - Unit('0')), kMaxField);
    }
    return value;
  }

  Directive parseDirective() {
    Directive d;
    // Flags may come in any order and repeat. A '0' is a flag only here, before the width: "%05d"
    // means zero padding and width 5, while in "%10d" the 1 ends the loop and the 0 belongs to the
    // width.
    for (bool more = true; more;) {
      if (take('-')) d.left = true;
      else if (take('+')) d.plus = true;
      else if (take(' ')) d.space = true;
      else if (take('0')) d.zero = true;
      else if (take('#')) d.alternate = true;
      else more = false;
    }
    if (take('*')) {
      // Widened to 64 bits because negating the lowest int32_t would overflow. An argument of -8
      // means left-aligned with width 8.
      const auto value = static_cast<int64_t>(static_cast<int32_t>(args_.next()));
      if (value < 0) d.left = true;
      d.width = static_cast<int>(std::min<int64_t>(value < 0 ? -value : value, kMaxField));
    } else {
      d.width = parseDigits();
    }
    if (take('.')) {
      if (take('*')) {
        const auto value = static_cast<int32_t>(args_.next());
        d.precision = value < 0 ? -1 : std::min(value, kMaxField);
      } else {
        // A '.' without digits gives precision 0, which is not the same as no precision (-1).
        d.precision = parseDigits();
      }
    }
    if (take('h')) d.length = take('h') ? Length::Char : Length::Short;
    else if (take('l')) d.length = take('l') ? Length::LongLong : Length::Long;
    // Wider units must not be narrowed to char: U+0164 would turn into 'd'. Left unconsumed, such
    // a unit makes the directive unknown and is then copied as ordinary text.
    if (!atEnd() && format_[pos_] < 0x80) d.conversion = static_cast<char>(format_[pos_++]);
    return d;
  }

  // False when the directive is not one we know; it is then copied as written.
  bool emit(const Directive& d) {
    switch (d.conversion) {
      case '%': out_ += Unit('%'); return true;
      case 'd': case 'i': emitSigned(d); return true;
      case 'u': emitUnsigned(d, 10, false); return true;
      case 'o': emitUnsigned(d, 8, false); return true;
      case 'x': emitUnsigned(d, 16, false); return true;
      case 'X': emitUnsigned(d, 16, true); return true;
      case 'p': emitPointer(d); return true;
      case 'c': emitChar(d); return true;
      case 's': d.length == Length::Long ? emitText16(d) : emitText8(d); return true;
      case 'S': emitText16(d); return true;
      default: return false;
    }
  }

  uint64_t unsignedValue(Length length) {
    // Only long long takes 64 bits; plain and single 'l' integers are both one 32-bit word. The
    // shorter lengths also take a whole word and keep its low bits, so 0x1FF with "hh" is 255 here
    // and -1 in signedValue.
    if (length == Length::LongLong) return args_.next64();
    const uint32_t word = args_.next();
    if (length == Length::Char) return static_cast<uint8_t>(word);
    if (length == Length::Short) return static_cast<uint16_t>(word);
    return word;
  }

  int64_t signedValue(Length length) {
    if (length == Length::LongLong) return static_cast<int64_t>(args_.next64());
    const uint32_t word = args_.next();
    if (length == Length::Char) return static_cast<int8_t>(word);
    if (length == Length::Short) return static_cast<int16_t>(word);
    return static_cast<int32_t>(word);
  }

  static std::string digits(uint64_t value, unsigned base, bool upper, int precision) {
    std::string text;
    // Zero with precision 0 gives no digits at all; otherwise the do loop runs at least once, so
    // zero gives "0".
    if (value != 0 || precision != 0) {
      const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
      do {
        text.insert(text.begin(), symbols[value % base]);
        value /= base;
      } while (value != 0);
    }
    // Precision is a minimum number of digits: 42 with precision 5 becomes "00042".
    if (precision > static_cast<int>(text.size())) text.insert(0, precision - text.size(), '0');
    return text;
  }

  void emitSigned(const Directive& d) {
    const int64_t value = signedValue(d.length);
    // Negated as unsigned, since the lowest int64_t has no positive counterpart and negating it as
    // signed would overflow.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    const char* sign = value < 0 ? "-" : d.plus ? "+" : d.space ? " " : "";
    emitNumber(d, sign, digits(magnitude, 10, false, d.precision));
  }

  void emitUnsigned(const Directive& d, unsigned base, bool upper) {
    const uint64_t value = unsignedValue(d.length);
    std::string body = digits(value, base, upper, d.precision);
    std::string prefix;
    // The octal mark is a leading 0, added only where there is none: 8 gives "10" and then "010",
    // but with precision 4 "0010" stays as it is.
    if (d.alternate && base == 8 && (body.empty() || body.front() != '0')) body.insert(0, "0");
    if (d.alternate && base == 16 && value != 0) prefix = upper ? "0X" : "0x";
    emitNumber(d, prefix, body);
  }

  void emitPointer(const Directive& d) {
    const uint32_t value = args_.next();
    // A null pointer is padded as text, with spaces even when the zero flag is set.
    if (value == 0) return emitPadded(d, widen("(nil)"));
    emitNumber(d, "0x", digits(value, 16, false, d.precision));
  }

  // Zero padding goes between the sign or prefix and the digits, and only when no precision
  // was given.
  void emitNumber(const Directive& d, std::string_view prefix, const std::string& body) {
    const size_t length = prefix.size() + body.size();
    const size_t fill = d.width > static_cast<int>(length) ? d.width - length : 0;
    // "%+06d" with 42 has prefix "+", body "42" and fill 3, giving "+00042". With a precision the
    // zero flag is ignored: "%06.3d" gives three spaces and "042".
    if (d.zero && !d.left && d.precision < 0) {
      out_ += widen(prefix);
      out_.append(fill, Unit('0'));
      out_ += widen(body);
      return;
    }
    emitPadded(d, widen(std::string(prefix) + body));
  }

  void emitPadded(const Directive& d, const Text& body) {
    const size_t fill = d.width > static_cast<int>(body.size()) ? d.width - body.size() : 0;
    if (!d.left) out_.append(fill, Unit(' '));
    out_ += body;
    if (d.left) out_.append(fill, Unit(' '));
  }

  void emitChar(const Directive& d) {
    const uint32_t value = args_.next();
    // The length is given explicitly, so a value of 0 still puts one NUL unit into the output.
    emitPadded(d, Text(1, static_cast<Unit>(sizeof(Unit) == 1 ? value & 0xFF : value & 0xFFFF)));
  }

  size_t limit(const Directive& d) const {
    return d.precision < 0 ? std::numeric_limits<size_t>::max() : static_cast<size_t>(d.precision);
  }

  bool emittedNull(const Directive& d, uint32_t address) {
    if (address != 0) return false;
    // The placeholder is shown whole or not at all: its six characters need a precision of at
    // least 6, and a smaller one leaves just the padding.
    emitPadded(d, d.precision < 0 || d.precision >= 6 ? widen("(null)") : Text());
    return true;
  }

  void emitText8(const Directive& d) {
    const uint32_t address = args_.next();
    if (emittedNull(d, address)) return;
    std::string text = args_.string8(address, limit(d));
    // The limit goes to the fetch as well, but cutting again here holds the text to the precision
    // whatever length comes back.
    text.resize(std::min(text.size(), limit(d)));
    emitPadded(d, widen(text));
  }

  void emitText16(const Directive& d) {
    const uint32_t address = args_.next();
    if (emittedNull(d, address)) return;
    std::u16string text = args_.string16(address, limit(d));
    text.resize(std::min(text.size(), limit(d)));
    Text converted;
    converted.reserve(text.size());
    for (char16_t unit : text) {
      // In 8-bit output a unit above 0xFF has no counterpart and becomes '?', so a surrogate pair
      // gives two of them.
      converted += sizeof(Unit) == 1 && unit > 0xFF ? Unit('?') : static_cast<Unit>(unit);
    }
    emitPadded(d, converted);
  }

  // Bytes become the units of the same value (0x00-0xFF).
  static Text widen(std::string_view bytes) {
    Text text;
    text.reserve(bytes.size());
    // Passing through uint8_t avoids sign extension where char is signed: byte 0xE9 would
    // otherwise become 0xFFE9 in 16-bit output.
    for (char byte : bytes) text += static_cast<Unit>(static_cast<uint8_t>(byte));
    return text;
  }

  std::basic_string_view<Unit> format_;
  FormatArgs& args_;
  size_t pos_ = 0;
  Text out_;
};

}  // namespace

std::string format8(std::string_view format, FormatArgs& args) {
  return Formatter<char>(format, args).run();
}

std::u16string formatWide(std::u16string_view format, FormatArgs& args) {
  return Formatter<char16_t>(format, args).run();
}

}  // namespace fw

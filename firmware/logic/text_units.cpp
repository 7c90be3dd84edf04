/*
 * Converts in both directions one character at a time: decodeOne and appendUtf8 do the bit work,
 * and the public functions choose what replaces a character the other side cannot hold. Both
 * decoding loops rely on decodeOne moving pos forward even when it fails, which is what ends them
 * on malformed input.
 */
#include "firmware/logic/text_units.h"

#include <cstdint>

namespace fw {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one UTF-8 sequence at pos and advances past it; nullopt (advancing one byte) when the
// bytes there are no well-formed sequence: overlong forms, surrogates and values above U+10FFFF
// are refused.
std::optional<char32_t> decodeOne(std::string_view text, size_t& pos) {
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // pos moves past the lead only once the whole sequence has passed, so after a failure the next
  // byte is tried as a lead of its own.
  size_t next = pos;
  for (int i = 0; i < extra; ++i, ++next) {
    if (next >= text.size()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(text[next]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC gives 2, then
  // 0x82, then 0x20AC, which passes.
  if (c < minimum || c > 0x10FFFF || isSurrogate(c)) return std::nullopt;
  pos = next;
  return c;
}

// Three bytes are the longest form here, enough because the caller passes 16-bit values only.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string unitsToUtf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (char16_t unit : units) appendUtf8(out, isSurrogate(unit) ? kReplacement : unit);
  return out;
}

std::u16string utf8ToUnits(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const auto c = decodeOne(utf8, pos);
    // E2 82 at the end of the text fails twice, once per byte, and gives two U+FFFD.
    if (!c) out += static_cast<char16_t>(kReplacement);
    else out += *c > 0xFFFF ? u'?' : static_cast<char16_t>(*c);
  }
  return out;
}

std::optional<std::u16string> utf8ToUnitsExact(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const auto c = decodeOne(utf8, pos);
    if (!c || *c > 0xFFFF) return std::nullopt;
    out += static_cast<char16_t>(*c);
  }
  return out;
}

}  // namespace fw
